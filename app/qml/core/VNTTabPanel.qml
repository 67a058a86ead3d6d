// The main window's tab panel: the check tab and the history tab, both made at start.
import QtQuick 2.4
import QtQuick.Controls 1.3
import "Styles"

KanuTabView {
    id: tabView

    readonly property Item tabFileCheck: fileCheckTab.item
    readonly property Item tabHistory: historyTab.item
    readonly property bool isCheckTabActive: currentIndex === 0

    function switchTabs() {
        currentIndex = (currentIndex + 1) % count
    }

    function switchToCheckTab() {
        currentIndex = 0
    }

    largeTabSize: true
    leftTabMargin: 0
    minimumTabWidth: 160

    Tab {
        id: fileCheckTab
        title: qsTr("File Check")
        active: true
        VNTMXFFileCheck {}
    }

    Tab {
        id: historyTab
        title: qsTr("History")
        active: true
        VNTMXFCheckLog {}
    }
}
