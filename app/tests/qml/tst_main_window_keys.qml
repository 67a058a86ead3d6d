// Keys of the main window, loaded whole with the program's own objects: Return starts a check of
// the check list only on the check tab, as the menu's start item does.
import QtQuick 2.4
import QtTest 1.2

TestCase {
    id: mainWindowKeys
    name: "MainWindowKeys"
    when: windowShown

    property var window: null
    // The bound of a wait for what is bound to happen: only a window that hangs reaches it.
    readonly property int hangGuard: 300000

    // The window's list models: the check list is the one the opened file went into.
    function listWithRows() {
        for (var i = 0; i < window.data.length; ++i) {
            var item = window.data[i]
            if (String(item).indexOf("CheckListModel") === 0 && item.count > 0)
                return item
        }
        return null
    }

    // Keys reach the window (also after a dialog of its own took them).
    function activateWindow() {
        window.requestActivate()
        tryVerify(function() { return window.active && window.activeFocusItem !== null }, hangGuard,
                  "the window takes the keys")
    }

    function initTestCase() {
        var component = Qt.createComponent("qrc:/VNTCheckTool.qml")
        verify(component.status === Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
    }

    function cleanupTestCase() {
        window.destroy()
    }

    function test_returnStartsACheckOnlyOnTheCheckTab() {
        application.openFile(testClipUrl)
        tryVerify(function() { return listWithRows() !== null }, hangGuard, "the file is listed")
        activateWindow()
        var list = listWithRows()
        var row = list.get(0)
        verify(row.selected)
        var checkTab = window.activeTab
        var unchecked = row.resultStatus

        keyClick(Qt.Key_Tab, Qt.ControlModifier)
        verify(window.activeTab !== checkTab, "the history tab")
        keyClick(Qt.Key_Return)
        compare(row.resultStatus, unchecked, "no check is queued")
        verify(row.selected)
        verify(!window.checkRunning)

        keyClick(Qt.Key_Tab, Qt.ControlModifier)
        compare(window.activeTab, checkTab)
        keyClick(Qt.Key_Return)
        tryVerify(function() {
            return row.resultStatus !== unchecked && !row.selected && !window.checkRunning
        }, hangGuard, "the row is checked")
    }
}
