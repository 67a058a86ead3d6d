// Date field masked to the locale's date format, with a button that opens a pop-up calendar.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Dialogs 1.2
import QtQuick.Window 2.2
import "Styles"

Item {
    id: datePicker

    property alias calendar: calendar
    property alias selectedDate: calendar.selectedDate
    property alias buttonTooltop: showCalendarButton.tooltip
    // An empty field then stands for a valid null date.
    property bool allowEmpty: false
    property var parentWindow: Window.window
    // Shows the calendar in its own frameless window instead of inside the window's content.
    property bool separateCalendarWindow: false

    signal dateSelected()
    signal beforeCalendarOpen()

    implicitWidth: pickerRow.implicitWidth
    implicitHeight: pickerRow.height

    // Opens the "Invalid date" message when the field holds no acceptable date.
    function validate() {
        if (dateText.isValid)
            return true
        invalidDateDialog.open()
        return false
    }

    function isNullDate(date) {
        return !date || dateHelper.isNullDate(date)
    }

    function datesEqual(date1, date2) {
        var null1 = isNullDate(date1)
        var null2 = isNullDate(date2)
        if (null1 || null2)
            return null1 && null2
        return date1.getTime() === date2.getTime()
    }

    // Below the calendar button, in the content item of the window or, for a separate window,
    // on the screen at the same place.
    function placeCalendar() {
        if (!parentWindow)
            return
        var point = showCalendarButton.mapToItem(parentWindow.contentItem, pickerRow.x,
                                                 datePicker.y + pickerRow.height - 5)
        if (separateCalendarWindow) {
            calendarWindow.x = point.x + parentWindow.x
            calendarWindow.y = point.y + parentWindow.y
            calendar.x = 0
            calendar.y = 0
        } else {
            calendar.x = point.x
            calendar.y = point.y
        }
    }

    function openCalendar() {
        beforeCalendarOpen()
        placeCalendar()
        dateText.textEdited = false
        calendar.visible = true
    }

    Row {
        id: pickerRow
        height: 30
        spacing: 5

        KanuTextField {
            id: dateText
            objectName: "dateText"

            // Days and months always two digits, years four.
            readonly property string dateFormat: Qt.locale().dateFormat(Locale.NarrowFormat)
                                                 .replace(/M+/g, "MM").replace(/d+/g, "dd").replace(/y+/g, "yyyy")
            readonly property string sampleDate: new Date().toLocaleDateString(Qt.locale(), dateFormat)
            readonly property string emptyValue: sampleDate.replace(/[0-9]/g, "")
            readonly property string dateString: datePicker.isNullDate(calendar.selectedDate)
                                                 ? emptyValue
                                                 : calendar.selectedDate.toLocaleDateString(Qt.locale(), dateFormat)
            property bool textEdited: false

            function isEmpty() {
                return text === "" || text === emptyValue
            }

            // Takes a complete date of 2000 or later as the calendar's date; anything else only
            // marks the field invalid and leaves the date alone. A text that shows the calendar's
            // own date changes nothing: read back it would be midnight and drop the date's time.
            function readDate() {
                var date
                var valid
                if (isEmpty() && datePicker.allowEmpty) {
                    date = dateHelper.nullDate()
                    valid = true
                } else {
                    date = Date.fromLocaleDateString(Qt.locale(), text, dateFormat)
                    valid = acceptableInput && !isNaN(date.getTime()) && dateHelper.isValidDate(date)
                }
                isValid = valid
                if (valid && text !== dateString && !datePicker.datesEqual(date, calendar.selectedDate)) {
                    calendar.selectedDate = date
                    textEdited = true
                }
            }

            width: 100
            anchors.verticalCenter: parent.verticalCenter
            // A separator that is a mask character is escaped, so it stays a literal.
            inputMask: sampleDate.replace(/[0-9]/g, "9").replace(/([AaNnXxDdHhBb#<>!\\\[\]{}])/g, "\\$1") + "; "
            text: dateString

            onTextChanged: readDate()
            onAcceptableInputChanged: readDate()
            onActiveFocusChanged: {
                if (activeFocus)
                    textEdited = false
            }
            onEditingFinished: {
                if (isValid && textEdited)
                    datePicker.dateSelected()
            }
        }

        KanuButton {
            id: showCalendarButton
            objectName: "showCalendarButton"
            width: 40
            anchors.verticalCenter: parent.verticalCenter
            iconSource: "Styles/Images/calendar.png"
            onClicked: datePicker.openCalendar()
        }
    }

    // Darkens the window while the calendar is shown; a click beside the calendar closes it.
    Rectangle {
        id: shade
        objectName: "calendarShade"
        parent: datePicker.parentWindow ? datePicker.parentWindow.contentItem : datePicker
        anchors.fill: parent
        z: 1000
        color: "black"
        opacity: calendar.visible ? 0.5 : 0
        visible: calendar.visible || opacity > 0

        Behavior on opacity {
            NumberAnimation {}
        }

        MouseArea {
            anchors.fill: parent
            enabled: calendar.visible
            onClicked: calendar.visible = false
        }
    }

    Window {
        id: calendarWindow
        flags: Qt.Dialog | Qt.FramelessWindowHint
        width: calendar.width
        height: calendar.height
        visible: datePicker.separateCalendarWindow && calendar.visible
    }

    Calendar {
        id: calendar
        parent: datePicker.separateCalendarWindow ? calendarWindow.contentItem
                                                  : datePicker.parentWindow ? datePicker.parentWindow.contentItem
                                                                            : datePicker
        width: 250
        height: 250
        z: 1001
        visible: false
        frameVisible: false
        style: KanuCalendarStyle {}

        onClicked: visible = false
        onVisibleChanged: {
            if (visible) {
                forceActiveFocus()
                return
            }
            datePicker.dateSelected()
            dateText.text = Qt.binding(function() { return dateText.dateString })
        }

        Keys.onPressed: {
            switch (event.key) {
            case Qt.Key_Back:
            case Qt.Key_Enter:
            case Qt.Key_Return:
            case Qt.Key_Escape:
            case Qt.Key_Space:
                visible = false
                event.accepted = true
                break
            }
        }
    }

    Connections {
        target: datePicker.parentWindow
        ignoreUnknownSignals: true

        function onXChanged() {
            if (datePicker.separateCalendarWindow && calendar.visible)
                datePicker.placeCalendar()
        }
        function onYChanged() {
            if (datePicker.separateCalendarWindow && calendar.visible)
                datePicker.placeCalendar()
        }
        function onVisibleChanged() {
            if (datePicker.parentWindow.visible)
                return
            calendar.visible = false
            if (datePicker.separateCalendarWindow)
                calendarWindow.close()
        }
    }

    VNTMessageDialog {
        id: invalidDateDialog
        objectName: "invalidDateDialog"
        title: qsTr("Invalid date")
        text: qsTr("Please enter a date in format %1").arg(dateText.dateFormat)
        standardButtons: StandardButton.Ok
        onAccepted: dateText.forceActiveFocus()
    }
}
