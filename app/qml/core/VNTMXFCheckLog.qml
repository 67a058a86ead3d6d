// The history tab: searches the history database by dates, keyword and result, and shows the
// stored checks in the same table as the check tab.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Dialogs 1.2
import vantrelValidatorLib 1.0
import "Styles"

KanuPanel {
    id: checkHistoryRoot

    property string keyword: keywordSearchTxt.text
    readonly property bool clearButtonEnabled: !historyTable.model.noneSelected
    readonly property bool reportButtonEnabled: !vntHistoryModel.noneSelected
    property alias tabSelectedItem: historyTable.tabSelectedItem
    property alias defaultMessageExpanded: historyTable.defaultMessageExpanded

    function removeCheckedItems() {
        historyTable.removeCheckedItems()
    }

    // Each picker shows its own message for a date it cannot take.
    function search() {
        if (!startDatePicker.validate() || !endDatePicker.validate())
            return
        // Whole days, truncated: a start later than the end on the same day is accepted.
        var diffDays = Math.trunc((endDatePicker.selectedDate.getTime() - startDatePicker.selectedDate.getTime())
                                  / 86400000)
        if (diffDays < 0) {
            invalidDateRangeDialog.open()
            return
        }
        var results = []
        if (statusCheckOK.checked)
            results.push(QCheckResult.CR_OK)
        if (statusCheckWarning.checked)
            results.push(QCheckResult.CR_Warning)
        if (statusCheckError.checked) {
            results.push(QCheckResult.CR_Refused_User)
            results.push(QCheckResult.CR_Refused)
        }
        vntDatabase.getCheckHistoryResults(vntHistoryModel, results, keyword, startDatePicker.selectedDate,
                                           endDatePicker.selectedDate, defaultMessageExpanded)
    }

    // Both pickers start at the start of today: a calendar date would otherwise carry the time
    // of start-up, and a search from today would miss the checks made earlier today.
    Component.onCompleted: {
        var today = new Date()
        today.setHours(0, 0, 0, 0)
        startDatePicker.selectedDate = today
        endDatePicker.selectedDate = today
    }

    // A stored check's log is read when its row is first shown in the details panel.
    onTabSelectedItemChanged: {
        var item = tabSelectedItem
        if (item && item.detailedMessages === "." && detailsPanel.visible)
            vntHistoryModel.setObjectProperty(item, "detailedMessages", vntDatabase.getDetailedMessages(item.uid))
    }

    Item {
        anchors.fill: parent
        anchors.margins: 8

        Item {
            id: buttonBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 28

            KanuButton {
                id: btnHistClear
                objectName: "btnHistClear"
                anchors.left: parent.left
                anchors.leftMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                width: 70
                text: qsTr("Clear")
                enabled: checkHistoryRoot.clearButtonEnabled
                onClicked: checkHistoryRoot.removeCheckedItems()
            }

            KanuVerticalToolBarSeparator {
                id: separator
                anchors.left: btnHistClear.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
            }

            Row {
                id: filterGroup
                anchors.left: separator.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 20

                VNTStatusFilter {
                    id: statusCheckOK
                    objectName: "statusCheckOK"
                    iconSource: "Styles/Images/checked.png"
                }
                VNTStatusFilter {
                    id: statusCheckWarning
                    objectName: "statusCheckWarning"
                    iconSource: "Styles/Images/warning.png"
                }
                VNTStatusFilter {
                    id: statusCheckError
                    objectName: "statusCheckError"
                    iconSource: "Styles/Images/error.png"
                }
            }

            Row {
                id: dateRange
                anchors.left: filterGroup.right
                anchors.leftMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5

                DatePicker {
                    id: startDatePicker
                    objectName: "startDatePicker"
                    width: 145
                    buttonTooltop: qsTr("Choose the search start date")
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "~"
                    font.family: fixedFont.name
                    font.pixelSize: 20
                    color: colourPalette.font
                }
                DatePicker {
                    id: endDatePicker
                    objectName: "endDatePicker"
                    width: 145
                    buttonTooltop: qsTr("Choose the search end date")
                }
            }

            KanuTextField {
                id: keywordSearchTxt
                objectName: "keywordSearchTxt"
                anchors.left: dateRange.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 150
                font.family: fixedFont.name
                font.pixelSize: 12
            }

            KanuButton {
                id: searchButton
                objectName: "searchButton"
                anchors.left: keywordSearchTxt.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                iconSource: "Styles/Images/searchIcon.png"
                tooltip: qsTr("Search")
                onClicked: checkHistoryRoot.search()
            }

            KanuButton {
                id: btnHistReport
                objectName: "btnHistReport"
                anchors.right: parent.right
                anchors.rightMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Report")
                enabled: checkHistoryRoot.reportButtonEnabled
                onClicked: reportDialog.open()
            }
        }

        VNTCheckListTableView {
            id: historyTable
            objectName: "historyTable"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: buttonBar.bottom
            anchors.topMargin: 5
            anchors.bottom: parent.bottom
            sourceModel: vntHistoryModel
            columnRoles: ["selected", "resultStatus", "fileName", "date", "reelName", "size", "checkDate", "messages"]
        }
    }

    VNTMessageDialog {
        id: invalidDateRangeDialog
        objectName: "invalidDateRangeDialog"
        title: qsTr("Invalid date range")
        text: qsTr("Start date must be before end date!")
        standardButtons: StandardButton.Ok
    }
}
