// Keeps the geometry and state of a window in the settings store and restores them at start.
import QtQuick 2.4
import QtQuick.Window 2.2
import Qt.labs.settings 1.0

Item {
    id: saver

    property Window window: null

    // The windowed geometry: the current values and the ones before the last change, because some
    // platforms report the new geometry before the change of state that caused it.
    property int currentX: -1
    property int currentY: -1
    property int currentWidth: -1
    property int currentHeight: -1
    property int previousX: -1
    property int previousY: -1
    property int previousWidth: -1
    property int previousHeight: -1
    property int currentVisibility: Window.Windowed

    visible: false

    Settings {
        id: stored
        property int x: -1
        property int y: -1
        property int width: -1
        property int height: -1
        property int visibility: Window.Windowed
    }

    function fitsScreen() {
        return stored.width >= window.minimumWidth && stored.height >= window.minimumHeight
                && stored.x >= 0 && stored.y >= 0
                && stored.x + stored.width <= Screen.width && stored.y + stored.height <= Screen.height
    }

    function noteGeometry() {
        currentX = previousX = window.x
        currentY = previousY = window.y
        currentWidth = previousWidth = window.width
        currentHeight = previousHeight = window.height
    }

    function restoreWindowedGeometry() {
        currentX = previousX
        currentY = previousY
        currentWidth = previousWidth
        currentHeight = previousHeight
    }

    function restore() {
        if (!window)
            return
        if (!fitsScreen()) {
            noteGeometry()
            return
        }
        currentX = previousX = stored.x
        currentY = previousY = stored.y
        currentWidth = previousWidth = stored.width
        currentHeight = previousHeight = stored.height
        currentVisibility = stored.visibility
        window.x = stored.x
        window.y = stored.y
        window.width = stored.width
        window.height = stored.height
        if (stored.visibility === Window.Maximized || stored.visibility === Window.FullScreen) {
            // Applied at once there, a maximised state loses the windowed size it restores to.
            // Qt.callLater in place of a 1 ms timer: the next pass of the event loop is enough.
            if (Qt.platform.os === "osx" && stored.visibility === Window.Maximized)
                Qt.callLater(function() { window.visibility = Window.Maximized })
            else
                window.visibility = stored.visibility
        }
    }

    function save() {
        stored.x = currentX
        stored.y = currentY
        stored.width = currentWidth
        stored.height = currentHeight
        stored.visibility = currentVisibility
    }

    Component.onCompleted: restore()

    Connections {
        target: saver.window
        function onXChanged() {
            if (saver.currentVisibility === Window.Windowed) {
                saver.previousX = saver.currentX
                saver.currentX = saver.window.x
            }
        }
        function onYChanged() {
            if (saver.currentVisibility === Window.Windowed) {
                saver.previousY = saver.currentY
                saver.currentY = saver.window.y
            }
        }
        function onWidthChanged() {
            if (saver.currentVisibility === Window.Windowed) {
                saver.previousWidth = saver.currentWidth
                saver.currentWidth = saver.window.width
            }
        }
        function onHeightChanged() {
            if (saver.currentVisibility === Window.Windowed) {
                saver.previousHeight = saver.currentHeight
                saver.currentHeight = saver.window.height
            }
        }
        function onVisibilityChanged() {
            var visibility = saver.window.visibility
            if (visibility === Window.Maximized || visibility === Window.FullScreen) {
                saver.currentVisibility = visibility
                if (Qt.platform.os === "windows" || visibility === Window.FullScreen)
                    saver.restoreWindowedGeometry()
            } else if (visibility === Window.Windowed) {
                saver.currentVisibility = Window.Windowed
            } else if (visibility === Window.Hidden) {
                saver.save()
            }
        }
    }
}
