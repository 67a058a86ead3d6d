// Calendar style of the Kanu kit, used by the history tab's date picker.
import QtQuick 2.4
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

CalendarStyle {
    id: calendarStyle

    gridColor: colourPalette.font

    background: KanuPanel {
        implicitWidth: 250
        implicitHeight: 250
    }

    navigationBar: Item {
        // The same margin from the top and from the side edges for both month buttons.
        readonly property real margin: Math.round((height - 18) / 2)

        height: title.implicitHeight * 2

        KanuImageButton {
            x: parent.margin
            y: parent.margin
            width: 18
            height: 18
            activeFocusOnPress: false
            imgSource: "Images/scrollLeft_rest.png"
            imgOverSource: "Images/scrollLeft_hover.png"
            imgDownSource: "Images/scrollLeft_pressed.png"
            imgDisabledSource: "Images/scrollLeft_rest.png"
            onClicked: control.showPreviousMonth()
        }
        Text {
            id: title
            anchors.centerIn: parent
            text: typeof isJapanese !== "undefined" && isJapanese
                  ? control.visibleYear + " " + control.locale.standaloneMonthName(control.visibleMonth)
                  : styleData.title
            font.family: fixedFont.name
            font.pixelSize: 14
            color: colourPalette.font
        }
        KanuImageButton {
            x: parent.width - width - parent.margin
            y: parent.margin
            width: 18
            height: 18
            activeFocusOnPress: false
            imgSource: "Images/scrollRight_rest.png"
            imgOverSource: "Images/scrollRight_hover.png"
            imgDownSource: "Images/scrollRight_pressed.png"
            imgDisabledSource: "Images/scrollRight_rest.png"
            onClicked: control.showNextMonth()
        }
    }

    dayOfWeekDelegate: Item {
        implicitHeight: 20
        Text {
            anchors.centerIn: parent
            text: control.locale.dayName(styleData.dayOfWeek, control.dayOfWeekFormat)
            font.family: fixedFont.name
            font.pixelSize: 12
            color: colourPalette.font
        }
    }

    dayDelegate: Rectangle {
        color: styleData.selected ? colourPalette.menuBarItemSelect
                                  : styleData.hovered ? colourPalette.menuBarItemHover : "transparent"
        Text {
            anchors.centerIn: parent
            text: styleData.date.getDate()
            font.family: fixedFont.name
            font.pixelSize: 12
            font.underline: styleData.selected
            color: styleData.selected ? colourPalette.paneBody
                                      : styleData.valid && styleData.visibleMonth ? colourPalette.font : colourPalette.fontDisabled
        }
    }
}
