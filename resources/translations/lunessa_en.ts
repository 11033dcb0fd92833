<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>Lunessa</name>
    <message numerus="yes">
        <source>%n wallpapers couldn't be added because your library is full.</source>
        <translation>
            <numerusform>%n wallpaper couldn't be added because your library is full.</numerusform>
            <numerusform>%n wallpapers couldn't be added because your library is full.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n items</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Exported %n wallpapers.</source>
        <translation>
            <numerusform>Exported %n wallpaper.</numerusform>
            <numerusform>Exported %n wallpapers.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n displays connected</source>
        <translation>
            <numerusform>%n display connected</numerusform>
            <numerusform>%n displays connected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Every %n minutes</source>
        <translation>
            <numerusform>Every %n minute</numerusform>
            <numerusform>Every %n minutes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Every %n hours</source>
        <translation>
            <numerusform>Every %n hour</numerusform>
            <numerusform>Every %n hours</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n minutes</source>
        <translation>
            <numerusform>%n minute</numerusform>
            <numerusform>%n minutes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hours</source>
        <translation>
            <numerusform>%n hour</numerusform>
            <numerusform>%n hours</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Imported %n wallpapers.</source>
        <translation>
            <numerusform>Imported %n wallpaper.</numerusform>
            <numerusform>Imported %n wallpapers.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Removed %n images</source>
        <translation>
            <numerusform>Removed %n image</numerusform>
            <numerusform>Removed %n images</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n images are missing and left out</source>
        <translation>
            <numerusform>%n image is missing and left out</numerusform>
            <numerusform>%n images are missing and left out</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Limit is %n images</source>
        <translation>
            <numerusform>Limit is %n image</numerusform>
            <numerusform>Limit is %n images</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Added %n images</source>
        <translation>
            <numerusform>Added %n image</numerusform>
            <numerusform>Added %n images</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n time slots</source>
        <translation>
            <numerusform>%n time slot</numerusform>
            <numerusform>%n time slots</numerusform>
        </translation>
    </message>
</context>
</TS>
