#pragma once

#include <QString>

class QFileDialog;

namespace lunessa::FilePanels {

// The folder a file panel opens in: the folder the last accepted panel of
// this session showed, else the user's pictures folder (XDG), else home.
// Never the process's working directory.
QString startFolder();

// Opens `dialog` in `preferred` when that folder exists, else in
// startFolder(), and remembers, when it is accepted, the folder of the chosen
// item (browsed to, or typed as a full path into the name field).
void prepare(QFileDialog& dialog, const QString& preferred = {});

// Forgets the remembered folder (tests).
void forget();

} // namespace lunessa::FilePanels
