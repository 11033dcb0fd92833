<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>Lunessa</name>
    <message numerus="yes">
        <source>%n displays connected</source>
        <translation>
            <numerusform>%n display connected</numerusform>
            <numerusform>%n displays connected</numerusform>
        </translation>
    </message>
</context>
</TS>
