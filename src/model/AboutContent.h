#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace lunessa {

// What the About window shows, apart from the view: the credit links for the
// earlier program this application derives from, the acknowledgements of
// outside works, and the version line. The addresses and names are build
// configuration (compile definitions LUNESSA_ABOUT_*; see AboutContent.cpp).
namespace AboutContent {

struct Acknowledgement {
    QString name; // title of the acknowledged work
    QUrl url;     // the link shown with it; empty when the build sets none
    QString note; // one localized sentence on what the work is and its licence
    bool operator==(const Acknowledgement&) const = default;
};

// The web page of the earlier program's author (empty when the build sets none).
const QUrl& authorURL();
// The public source repository of the earlier program (empty when the build sets none).
const QUrl& repositoryURL();

// The icon set, the description of the dynamic-desktop metadata, and the
// photographs, in this order; localized once, when first asked for.
const QList<Acknowledgement>& acknowledgements();

// An address the About window may show as a link: http or https with a real
// host name, not empty and not on a name reserved for examples or tests.
bool isLinkable(const QUrl& url);

// "Version <short> (<build>)", or "Version <short>" when there is no build or it
// is empty, localized. <short> is the text under "CFBundleShortVersionString"
// ("?" when missing or not text); the build is the text under "CFBundleVersion"
// (a number there counts as no build).
QString versionText(const QVariantMap& infoDictionary);

// This build's information dictionary: its version, and its build number when
// the build sets one (LUNESSA_BUILD_NUMBER).
QVariantMap applicationInfo();

} // namespace AboutContent
} // namespace lunessa
