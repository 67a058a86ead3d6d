// Frame of the program's small dialogs: a content panel above a 40-pixel button panel whose buttons
// sit at its right end.
import QtQuick 2.4
import "Styles"

KanuWindowFrame {
    id: frame

    // Children go into the content panel; buttons into the button panel's row.
    default property alias content: contentPanel.data
    property alias buttons: buttonRow.data
    property alias buttonPanel: buttonPanel

    KanuPanel {
        id: contentPanel
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttonPanel.top
        anchors.margins: 8
    }

    KanuPanel {
        id: buttonPanel
        height: 40
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8

        Row {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
        }
    }
}
