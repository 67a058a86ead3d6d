// The check tab: a tool bar (add, clear, result filters, search, the accepted frame rates and
// formats, check or stop, report) above the table of the check list.
import QtQuick 2.4
import QtQuick.Controls 1.3
import vantrelValidatorLib 1.0
import "Styles"

KanuPanel {
    id: checkRoot

    readonly property bool clearButtonEnabled: !checkTable.model.noneSelected && !checkRunning
    readonly property bool reportButtonEnabled: !vntListModel.noneSelected && !checkRunning
    property alias tabSelectedItem: checkTable.tabSelectedItem
    property alias defaultMessageExpanded: checkTable.defaultMessageExpanded

    function removeCheckedItems() {
        checkTable.removeCheckedItems()
    }

    // Names of the 4K target families; shown as they are in every language.
    function get4kModeString() {
        if (settings.format4K === Q4KFormat.KTA)
            return "Server"
        if (settings.format4K === Q4KFormat.KTB)
            return "Deck"
        return ""
    }

    function frameRateText() {
        var families = []
        if (settings.system60)
            families.push("60")
        if (settings.system50)
            families.push("50")
        if (settings.system24)
            families.push("24")
        return families.length > 0 ? families.join(", ") : qsTr("none")
    }

    function formatText() {
        if (!settings.resolutionSD_HD && !settings.resolution4K)
            return qsTr("none")
        var text = settings.resolutionSD_HD ? "SD/HD" : ""
        if (settings.resolutionSD_HD && settings.resolution4K)
            text += ", "
        if (settings.resolution4K)
            text += "4K-" + get4kModeString()
        return text
    }

    Item {
        anchors.fill: parent
        anchors.margins: 8

        Item {
            id: toolBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 28

            KanuButton {
                id: addButton
                objectName: "addButton"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Add files")
                enabled: !checkRunning
                onClicked: fileDialog.show()
            }

            KanuButton {
                id: clearButton
                objectName: "clearButton"
                anchors.left: addButton.right
                anchors.leftMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                width: 70
                text: qsTr("Clear")
                enabled: checkRoot.clearButtonEnabled
                onClicked: checkRoot.removeCheckedItems()
            }

            KanuVerticalToolBarSeparator {
                id: leftSeparator
                anchors.left: clearButton.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
            }

            Row {
                id: filterGroup
                anchors.left: leftSeparator.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                height: 25
                spacing: 20

                VNTStatusFilter {
                    id: okFilter
                    objectName: "okFilter"
                    iconSource: "Styles/Images/checked.png"
                }
                VNTStatusFilter {
                    id: warningFilter
                    objectName: "warningFilter"
                    iconSource: "Styles/Images/warning.png"
                }
                VNTStatusFilter {
                    id: errorFilter
                    objectName: "errorFilter"
                    iconSource: "Styles/Images/error.png"
                }
                KanuTextField {
                    id: searchField
                    objectName: "searchField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 150
                }
            }

            KanuVerticalToolBarSeparator {
                id: middleSeparator
                anchors.left: filterGroup.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
            }

            Text {
                id: frameRateLabel
                objectName: "frameRateLabel"
                anchors.right: formatLabel.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Frame Rate: %1").arg(checkRoot.frameRateText())
                font.family: fixedFont.name
                font.pixelSize: 13
                color: colourPalette.font
            }

            Text {
                id: formatLabel
                objectName: "formatLabel"
                anchors.right: rightSeparator.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Format: %1").arg(checkRoot.formatText())
                font.family: fixedFont.name
                font.pixelSize: 13
                color: colourPalette.font
            }

            KanuVerticalToolBarSeparator {
                id: rightSeparator
                anchors.right: checkButton.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
            }

            KanuButton {
                id: checkButton
                objectName: "checkButton"
                anchors.right: reportButton.left
                anchors.rightMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                strong: true
                text: checkRunning ? qsTr("Stop") : qsTr("Check")
                enabled: !vantrelValidator.aborting && !vntListModel.noneSelected
                onClicked: {
                    if (checkRunning)
                        confirmStopChecksDialog.open()
                    else
                        checkFiles()
                }
            }

            KanuButton {
                id: reportButton
                objectName: "reportButton"
                anchors.right: parent.right
                anchors.rightMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Report")
                enabled: checkRoot.reportButtonEnabled
                onClicked: reportDialog.open()
            }
        }

        VNTCheckListTableView {
            id: checkTable
            objectName: "checkTable"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: toolBar.bottom
            anchors.topMargin: 5
            anchors.bottom: parent.bottom
            sourceModel: vntListModel
            columnRoles: ["selected", "resultStatus", "fileName", "reelName", "size", "date", "messages"]
        }

        Binding {
            target: checkTable.model
            property: "filterStatusOK"
            value: okFilter.checked
        }
        Binding {
            target: checkTable.model
            property: "filterStatusWarning"
            value: warningFilter.checked
        }
        Binding {
            target: checkTable.model
            property: "filterStatusError"
            value: errorFilter.checked
        }
        Binding {
            target: checkTable.model
            property: "filterString"
            value: searchField.text
        }
    }
}
