// Content of the folder-walk dialog: the folder being searched and the share of the walk done.
import QtQuick 2.4
import "Styles"

VNTDialogFrame {
    property string message
    property alias progressMinimum: progressBar.minimumValue
    property alias progressMaximum: progressBar.maximumValue
    property alias progressValue: progressBar.value

    implicitWidth: 450
    implicitHeight: 100
    width: implicitWidth
    height: implicitHeight

    Text {
        id: messageText
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        text: message
        elide: Text.ElideMiddle
        font.family: fixedFont.name
        font.pixelSize: 14
        color: colourPalette.font
    }

    KanuProgressBar {
        id: progressBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: messageText.bottom
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 4
    }

    buttons: KanuButton {
        text: qsTr("Cancel")
        // Hiding the dialog cancels the walk.
        onClicked: progressDialog.close()
    }
}
