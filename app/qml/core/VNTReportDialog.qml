// Content of the "Report" dialog: number, addressee, sender and notes of the report, PDF or zip
// with detailed reports, and the destination; writes the report of the active tab's ticked rows.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Dialogs 1.2
import Qt.labs.settings 1.0
import "Styles"

KanuWindowFrame {
    id: frmReportDialog

    property int labelWidth: 40
    // Wider than labelWidth where a label needs it ("Number" in English), so none is clipped.
    readonly property real labelColumnWidth: Math.max(labelWidth, numberRow.labelImplicitWidth, toRow.labelImplicitWidth,
                                                      fromRow.labelImplicitWidth, notesRow.labelImplicitWidth)
    readonly property string nameFilter: includeDetailedReportsCB.checked ? qsTr("Report files(*.zip)")
                                                                          : qsTr("Report files(*.pdf)")

    // Hands the ticked rows of the active tab's list to the report generator; the third
    // parameter is not used.
    function generateReport(reportUrl, detailedreports, reportFile) {
        var checkTab = tabPanel.isCheckTabActive
        var ok = reportGenerator.generateReport(checkTab ? vntListModel : vntHistoryModel,
                                                checkTab ? null : vntDatabase,
                                                reportUrl,
                                                reportSettings.reportNumber, reportSettings.reportFrom,
                                                reportSettings.reportTo, reportSettings.reportNotes,
                                                detailedreports)
        if (ok)
            reportSaveDetailedDialog.reportFile = reportGenerator.reportFile
        return ok
    }

    // Writes the report to the destination accepted and tells how it went.
    function saveReport(reportUrl, detailed) {
        if (!generateReport(reportUrl, detailed, "")) {
            reportSaveErrorDialog.open()
            return
        }
        // The PDF alone has been opened already; the archive is announced.
        if (detailed)
            reportSaveDetailedDialog.open()
        else
            reportDialog.close()
    }

    implicitWidth: 450
    implicitHeight: 300

    // A label right-aligned in labelWidth and, 8 to its right up to the edge, a field.
    component ReportRow: Item {
        property alias label: rowLabel.text
        readonly property real labelImplicitWidth: rowLabel.implicitWidth
        default property alias field: fieldArea.data

        anchors.left: parent.left
        anchors.right: parent.right

        Text {
            id: rowLabel
            y: 4
            width: frmReportDialog.labelColumnWidth
            horizontalAlignment: Text.AlignRight
            font.family: fixedFont.name
            font.pixelSize: 12
            color: colourPalette.font
        }
        Item {
            id: fieldArea
            anchors.left: rowLabel.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            height: parent.height
        }
    }

    component ReportTextArea: KanuTextArea {
        anchors.fill: parent
        verticalAlignment: TextEdit.AlignTop
        font.family: fixedFont.name
        font.pixelSize: 12
    }

    // Restored when the dialog is created, written whenever a value changes.
    Settings {
        id: reportSettings
        property alias reportFolder: reportSaveAsDlg.folder
        property alias reportNumber: txtNumber.text
        property alias reportFrom: txtFrom.text
        property alias reportTo: txtTo.text
        property alias reportNotes: txtNotes.text
        property alias includeDetailedReports: includeDetailedReportsCB.checked
    }

    KanuPanel {
        id: contentPanel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: buttonPanel.top
        anchors.margins: 8

        Item {
            anchors.fill: parent
            anchors.margins: 8

            ReportRow {
                id: numberRow
                anchors.top: parent.top
                height: txtNumber.height
                label: qsTr("Number")

                KanuTextField {
                    id: txtNumber
                    objectName: "txtNumber"
                    width: parent.width
                    font.family: fixedFont.name
                    font.pixelSize: 12
                }
            }
            ReportRow {
                id: toRow
                anchors.top: numberRow.bottom
                anchors.topMargin: 8
                height: 58
                label: qsTr("To")

                ReportTextArea {
                    id: txtTo
                    objectName: "txtTo"
                }
            }
            ReportRow {
                id: fromRow
                anchors.top: toRow.bottom
                anchors.topMargin: 8
                height: 58
                label: qsTr("From")

                ReportTextArea {
                    id: txtFrom
                    objectName: "txtFrom"
                }
            }
            ReportRow {
                id: notesRow
                anchors.top: fromRow.bottom
                anchors.topMargin: 8
                anchors.bottom: parent.bottom
                label: qsTr("Notes")

                ReportTextArea {
                    id: txtNotes
                    objectName: "txtNotes"
                }
            }
        }
    }

    KanuPanel {
        id: buttonPanel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        height: 40

        KanuCheckBox {
            id: includeDetailedReportsCB
            objectName: "includeDetailedReportsCB"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Include detailed reports")
        }

        KanuButton {
            id: cancelButton
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Cancel")
            onClicked: reportDialog.close()
        }

        KanuButton {
            id: okButton
            anchors.right: cancelButton.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("OK")
            onClicked: reportSaveAsDlg.show()
        }
    }

    VNTFileDialog {
        id: reportSaveAsDlg
        objectName: "reportSaveAsDlg"
        title: qsTr("Please enter report destination")
        selectExisting: false
        selectMultiple: false
        nameFilters: [frmReportDialog.nameFilter]
        selectedNameFilter: frmReportDialog.nameFilter

        onAccepted: {
            var detailed = includeDetailedReportsCB.checked
            // A name typed without the report's suffix gets it: the file that replaces is not the one
            // this dialog asked about.
            var replaced = reportGenerator.unconfirmedReplacement(fileUrl, detailed)
            if (replaced === "") {
                frmReportDialog.saveReport(fileUrl, detailed)
                return
            }
            reportReplaceDialog.reportUrl = fileUrl
            reportReplaceDialog.detailed = detailed
            reportReplaceDialog.text = qsTranslate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                                           .arg(replaced)
            reportReplaceDialog.open()
        }
    }

    VNTMessageDialog {
        id: reportReplaceDialog
        objectName: "reportReplaceDialog"

        property url reportUrl
        property bool detailed: false

        title: qsTr("Please enter report destination")
        standardButtons: StandardButton.Ok | StandardButton.Cancel
        onAccepted: frmReportDialog.saveReport(reportUrl, detailed)
    }

    VNTMessageDialog {
        id: reportSaveDetailedDialog
        objectName: "reportSaveDetailedDialog"

        // The archive's name without its folder.
        property string reportFile: qsTr("undefined")

        title: qsTr("Saving detailed report")
        text: qsTr("Check result (.pdf) and detailed reports (.txt) have been saved to:\n%1").arg(reportFile)
        standardButtons: StandardButton.Ok
        onAccepted: reportDialog.close()
    }

    VNTMessageDialog {
        id: reportSaveErrorDialog
        objectName: "reportSaveErrorDialog"
        title: qsTr("Error saving report")
        text: qsTr("Error saving report file, please try again")
        standardButtons: StandardButton.Ok
    }
}
