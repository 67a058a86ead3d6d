// The program's message dialog: a message with OK and/or Cancel, whose OK a handler may refuse.
import QtQuick 2.4
import QtQuick.Dialogs 1.2
import "Styles"

Dialog {
    id: messageDialog

    property string text
    // Set true before accepting() is emitted; a handler that sets it false keeps the dialog open.
    property bool allowAccept: true
    property bool isAccepted: false
    // Set while the dialog's own rejected() has been emitted for the current showing.
    property bool rejectionSent: false

    signal accepting()

    function acceptByOk() {
        allowAccept = true
        accepting()
        if (!allowAccept)
            return
        isAccepted = true
        accept()
    }

    modality: Qt.ApplicationModal

    onVisibleChanged: {
        if (visible) {
            isAccepted = false
            rejectionSent = false
        } else if (!isAccepted) {
            // Dialog's own reject path (the window's close control) emits rejected() right after
            // hiding; the check waits for it so that rejected() reaches handlers once.
            Qt.callLater(function() {
                if (!messageDialog.isAccepted && !messageDialog.rejectionSent && !messageDialog.visible)
                    messageDialog.rejected()
            })
        }
    }
    onAccepted: isAccepted = true
    onRejected: rejectionSent = true

    contentItem: VNTDialogFrame {
        implicitWidth: 450
        implicitHeight: messageText.implicitHeight + 16 + 8 + 40 + 16
        width: implicitWidth
        height: implicitHeight

        Text {
            id: messageText
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            text: messageDialog.text
            elide: Text.ElideRight
            font.family: fixedFont.name
            font.pixelSize: 12
            color: colourPalette.font
        }

        buttons: [
            KanuButton {
                text: qsTr("OK")
                visible: (messageDialog.standardButtons & StandardButton.Ok) !== 0
                onClicked: messageDialog.acceptByOk()
            },
            KanuButton {
                text: qsTr("Cancel")
                visible: (messageDialog.standardButtons & StandardButton.Cancel) !== 0
                onClicked: messageDialog.close()
            }
        ]
    }
}
