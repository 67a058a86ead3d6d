<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>ReportGenerator</name>
    <message>
        <source>Comments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MXF file evaluation report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tamo Dravik/Zorv Vantrel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VNTCheckListTableView</name>
    <message numerus="yes">
        <source> (%n messages)</source>
        <translation>
            <numerusform> (%n message)</numerusform>
            <numerusform> (%n messages)</numerusform>
        </translation>
    </message>
</context>
</TS>
