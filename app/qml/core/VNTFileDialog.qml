// The program's file dialog: window-modal with the side bar, reopened on the folder it showed last.
import QtQuick 2.4
import QtQuick.Dialogs 1.2

FileDialog {
    visible: false
    modality: Qt.WindowModal
    sidebarVisible: true

    // Opening may move the dialog to a default folder; the folder noted before wins.
    function show() {
        var noted = folder
        open()
        folder = noted
    }
}
