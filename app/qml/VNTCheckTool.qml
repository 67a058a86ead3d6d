// Main window of VantrelApp: the program's long-lived objects, its settings, menus, shortcuts,
// drops and layout.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Window 2.2
import QtQuick.Dialogs 1.2
import QtQuick.Layouts 1.0
import Qt.labs.settings 1.0
import Qt.labs.folderlistmodel 1.0
import vantrelValidatorLib 1.0
import "core"
import "core/Styles"

ApplicationWindow {
    id: vntRoot

    readonly property bool isJapanese: Qt.locale().name.indexOf("ja") === 0
    readonly property bool isWindows: Qt.platform.os === "windows"
    readonly property bool isMac: Qt.platform.os === "osx"
    readonly property bool checkRunning: vantrelValidator.running

    // A name as shown: a byte that is no text is written \xHH, whose backslash the Japanese faces
    // draw as a yen sign; there it is shown as the full-width reverse solidus, which they draw as one.
    function shownName(name) {
        return isJapanese ? String(name).replace(/\\x([0-9A-F]{2})/g, "\uFF3Cx$1") : String(name)
    }

    // The tab shown: the check tab or the history tab (null only while the panel is being made).
    readonly property Item activeTab: tabPanel.isCheckTabActive ? tabPanel.tabFileCheck : tabPanel.tabHistory
    readonly property var currentSelectedItem: activeTab ? activeTab.tabSelectedItem : null
    readonly property bool defaultCheckMessageExpanded:
        tabPanel.tabFileCheck ? tabPanel.tabFileCheck.defaultMessageExpanded : true
    readonly property bool defaultHistoryMessageExpanded:
        tabPanel.tabHistory ? tabPanel.tabHistory.defaultMessageExpanded : true
    readonly property bool reportMenuEnabled: activeTab ? activeTab.reportButtonEnabled : false
    readonly property bool clearMenuEnabled: activeTab ? activeTab.clearButtonEnabled : false

    function removeCheckedItems() {
        if (activeTab)
            activeTab.removeCheckedItems()
    }

    function checkFiles() {
        vantrelValidator.addAllFiles(vntListModel)
    }

    // The first help file by name, or "" when there is none. A folder that does not exist leaves
    // the list on the working folder, whose files are no help.
    function helpFileUrl() {
        if (helpFileList.count === 0 || String(helpFileList.folder) !== String(helpFileList.helpFolder))
            return ""
        return helpFileList.get(0, "fileURL")
    }

    function openHelp() {
        var url = helpFileUrl()
        if (url !== "")
            Qt.openUrlExternally(url)
    }

    // Files asked for by the desktop wait for no modal dialog: such a request is dropped. The
    // loader's own dialog blocks nothing: a request made while it shows joins the walk under way.
    function isBlockedByModalDialog() {
        return settingsDialog.visible || aboutDialog.visible || reportDialog.visible
                || fileDialog.visible || confirmStopChecksDialog.visible
    }

    // Text fields pass on the Return that ends their input; it is theirs, not the window's.
    function isTextInput(item) {
        return item !== null && typeof item.cursorPosition === "number"
    }

    title: qsTr("Dravik/Zorv Vantrel")
    width: 1280
    height: 720
    minimumWidth: 1135
    minimumHeight: 180
    visible: true

    // Elsewhere than Windows and macOS the faces installed with the program stand in for theirs:
    // the Liberation faces have the metrics of Arial and Times New Roman, IPA's P fonts those of the
    // MS P fonts.
    readonly property bool hasSystemFaces: isWindows || isMac

    FontLoader {
        id: fixedFont
        name: isJapanese ? (isWindows ? "Meiryo UI" : isMac ? "Hiragino Kaku Gothic ProN" : "IPAPGothic")
                         : (hasSystemFaces ? "Arial" : "Liberation Sans")
    }

    // The reports' face.
    FontLoader {
        id: printerFont
        name: isJapanese ? (isWindows ? "MS PMincho" : isMac ? "Hiragino Mincho ProN" : "IPAPMincho")
                         : (hasSystemFaces ? "Times New Roman" : "Liberation Serif")
    }

    VNTColourPalette {
        id: colourPalette
    }

    VNTDatabase {
        id: vntDatabase
        databaseName: "WQTHistory_DB"
        onError: console.exception("Database error: " + message)
        Component.onCompleted: loadDatabase()
    }

    CheckListModel {
        id: vntListModel
    }

    CheckListModel {
        id: vntHistoryModel
    }

    Settings {
        id: settings
        property alias mxfFolder: fileDialog.folder
        property bool system24: true
        property bool system50: true
        property bool system60: true
        property bool resolutionSD_HD: true
        property bool resolution4K: true
        property int format4K: Q4KFormat.KTA
    }

    WindowStateSaver {
        window: vntRoot
    }

    ReportGenerator {
        id: reportGenerator
        fontFamily: printerFont.name
    }

    DateHelper {
        id: dateHelper
    }

    VantrelValidator {
        id: vantrelValidator
        system60: settings.system60
        system50: settings.system50
        system24: settings.system24
        resolutionSD_HD: settings.resolutionSD_HD
        resolution4K: settings.resolution4K
        format4K: settings.format4K
        database: vntDatabase
    }

    MXFFileLoader {
        id: mxfFileLoader
        onGetListStart: {
            progressDialog.walkEnded = false
            progressDialog.open()
        }
        onGetListProgress: {
            progressDialog.message = qsTr("Searching %1").arg(shownName(filename))
            progressDialog.progressMaximum = total
            progressDialog.progressValue = progress
        }
        onGetListComplete: {
            // Closed because this walk ended, the dialog cancels nothing: the loader may already
            // be walking the requests that came in meanwhile.
            progressDialog.walkEnded = true
            progressDialog.close()
            vntListModel.createFileList(urls, sizes, modificationDates, defaultCheckMessageExpanded)
            tabPanel.switchToCheckTab()
        }
    }

    FolderListModel {
        id: helpFileList
        readonly property url helpFolder: applicationDirPath + "/HelpJapanese"
        folder: helpFolder
        nameFilters: ["KTC-QJ1_*.pdf"]
        showDirs: false
    }

    VNTMessageDialog {
        id: confirmStopChecksDialog
        title: qsTr("Stop Checking?")
        text: qsTr("Are you sure you want to stop checking?")
        standardButtons: StandardButton.Ok | StandardButton.Cancel
        onAccepted: vantrelValidator.abort()
    }

    VNTFileDialog {
        id: fileDialog
        title: "Please choose MXF files to be checked"
        selectMultiple: true
        nameFilters: ["MXF files (*.mxf)"]
        selectedNameFilter: "MXF files (*.mxf)"
        onAccepted: mxfFileLoader.getMXXFileList(fileUrls)
        onRejected: console.log("Rejected")
    }

    Dialog {
        id: reportDialog
        modality: Qt.ApplicationModal
        title: qsTr("Report")
        standardButtons: StandardButton.Save | StandardButton.Cancel
        contentItem: VNTReportDialog {}
    }

    Dialog {
        id: aboutDialog
        modality: Qt.ApplicationModal
        title: qsTr("Version Information")
        contentItem: VNTAboutDialog {
            id: aboutContent
        }
        onVisibleChanged: aboutContent.visible = visible
    }

    Dialog {
        id: settingsDialog
        modality: Qt.ApplicationModal
        title: qsTr("Settings")
        standardButtons: StandardButton.Ok
        contentItem: VNTSettingsDialog {}
    }

    Dialog {
        id: progressDialog

        property alias message: progressContent.message
        property alias progressMinimum: progressContent.progressMinimum
        property alias progressMaximum: progressContent.progressMaximum
        property alias progressValue: progressContent.progressValue
        // Set while the dialog closes because its walk ended.
        property bool walkEnded: false

        modality: Qt.ApplicationModal
        title: qsTr("Finding Files")
        standardButtons: StandardButton.Cancel
        contentItem: VNTProgressDialog {
            id: progressContent
        }
        // Closed by Cancel or by the window's close control, it ends the walk.
        onVisibleChanged: {
            if (!visible && !walkEnded)
                mxfFileLoader.loadCancelled()
        }
    }

    menuBar: KanuMenuBar {
        Menu {
            title: qsTr("File")
            MenuItem {
                id: openMenuItem
                text: qsTr("Open")
                enabled: !checkRunning
                onTriggered: fileDialog.show()
            }
            MenuSeparator {}
            MenuItem {
                id: startStopMenuItem
                text: checkRunning ? qsTr("Stop check") : qsTr("Start check")
                enabled: tabPanel.isCheckTabActive && !vantrelValidator.aborting
                         && (checkRunning || !vntListModel.noneSelected)
                onTriggered: {
                    if (checkRunning)
                        confirmStopChecksDialog.open()
                    else
                        checkFiles()
                }
            }
            MenuItem {
                id: reportMenuItem
                text: qsTr("Report")
                enabled: reportMenuEnabled
                onTriggered: reportDialog.open()
            }
            MenuSeparator {}
            MenuItem {
                text: qsTr("Exit")
                onTriggered: vntRoot.close()
            }
        }
        Menu {
            title: qsTr("Options")
            MenuItem {
                id: clearMenuItem
                text: qsTr("Clear")
                enabled: clearMenuEnabled
                onTriggered: removeCheckedItems()
            }
            MenuItem {
                text: isMac ? qsTr("Options") : qsTr("Settings")
                onTriggered: settingsDialog.open()
            }
        }
        Menu {
            title: qsTr("Help")
            MenuItem {
                text: qsTr("Help")
                onTriggered: openHelp()
            }
            MenuItem {
                text: isMac ? qsTr("About") : qsTr("Version Information")
                onTriggered: aboutDialog.open()
            }
        }
    }

    KanuWindowFrame {
        id: frame
        anchors.fill: parent
        topVisible: false

        Keys.onPressed: {
            var control = (event.modifiers & Qt.ControlModifier) !== 0
            if (control && event.key === Qt.Key_Tab) {
                tabPanel.switchTabs()
                event.accepted = true
            } else if (control && event.key === Qt.Key_O) {
                fileDialog.show()
                event.accepted = true
            } else if ((event.modifiers & Qt.AltModifier) && event.key === Qt.Key_F4) {
                vntRoot.close()
                event.accepted = true
            } else if (event.key === Qt.Key_Return && !vntListModel.noneSelected
                       && !isTextInput(vntRoot.activeFocusItem)
                       && (checkRunning || tabPanel.isCheckTabActive)) {
                // Return stops at once, without the confirmation the menu asks for, on either tab;
                // it starts a check of the check list only where that list is shown, as the menu does.
                if (checkRunning)
                    vantrelValidator.abort()
                else
                    checkFiles()
                event.accepted = true
            }
        }

        SplitView {
            id: splitView
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: 8
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            orientation: Qt.Vertical
            handleDelegate: Item {
                height: 2
            }

            VNTTabPanel {
                id: tabPanel
                focus: true
                Layout.fillHeight: true
            }

            VNTDetailsPanel {
                id: detailsPanel
                visible: showDetailsPanel
                Layout.minimumHeight: 30
                Layout.maximumHeight: splitView.height - 128
                // Dragging sets the height directly; every other change slides.
                Behavior on height {
                    enabled: !splitView.resizing
                    NumberAnimation {
                        duration: 150
                        easing.type: Easing.InQuad
                    }
                }
                onHeightChanged: {
                    if (splitView.resizing)
                        lastHeight = height
                }
            }
        }

        DropArea {
            anchors.fill: parent
            onEntered: {
                if (!checkRunning && drag.hasUrls)
                    drag.accept(Qt.CopyAction)
                else
                    drag.accepted = false
            }
            onDropped: {
                if (checkRunning || !drop.hasUrls)
                    return
                drop.accept(Qt.CopyAction)
                mxfFileLoader.getMXXFileList(drop.urls)
            }
        }
    }

    // The files requested in one turn of the event loop (the command line's come one after the
    // other) go to the loader together: one walk lists them all, whenever a walk would end.
    property var requestedUrls: []
    function loadRequestedFiles() {
        var urls = requestedUrls
        requestedUrls = []
        mxfFileLoader.getMXXFileList(urls)
    }

    Connections {
        target: application
        function onOpenFile(url) {
            if (isBlockedByModalDialog())
                return
            requestedUrls = requestedUrls.concat([url])
            Qt.callLater(loadRequestedFiles)
        }
    }

    // The program ends with its window. Left to Qt's count of open windows, a window it still
    // counts as shown would keep the event loop, and the single-instance block, alive with no
    // window on the screen.
    onClosing: {
        if (checkRunning)
            vantrelValidator.abort()
        Qt.quit()
    }

    Component.onCompleted: {
        application.splashVisible = false
        application.applicationWindow = vntRoot
    }
}
