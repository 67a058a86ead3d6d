// Test cases of the views: date picker, check tab tool bar and table, history tab, details panel
// and report dialog, inside a stand-in for the main window's shared objects.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Window 2.2
import QtTest 1.2
import vantrelValidatorLib 1.0
import "qrc:/core"

Item {
    id: mainWindow

    // The bound of a wait for what is bound to happen: only a view that hangs reaches it.
    readonly property int hangGuard: 300000

    // What the main window shares with the views, by the same names.
    property bool checkRunning: false
    property int checkFilesCalls: 0
    property var currentSelectedItem: checkTab.tabSelectedItem

    function checkFiles() {
        ++checkFilesCalls
    }

    width: 1280
    height: 720

    VNTColourPalette {
        id: colourPalette
    }
    FontLoader {
        id: fixedFont
        name: "Arial"
    }
    DateHelper {
        id: dateHelper
    }
    CheckListModel {
        id: vntListModel
    }
    CheckListModel {
        id: vntHistoryModel
    }
    QtObject {
        id: settings
        property bool system24: true
        property bool system50: true
        property bool system60: true
        property bool resolutionSD_HD: true
        property bool resolution4K: true
        property int format4K: Q4KFormat.KTA
    }
    QtObject {
        id: vantrelValidator
        property bool aborting: false
    }
    QtObject {
        id: fileDialog
        property int shown: 0
        function show() { ++shown }
    }
    QtObject {
        id: confirmStopChecksDialog
        property int opened: 0
        function open() { ++opened }
    }
    QtObject {
        id: reportDialog
        property int opened: 0
        property int closed: 0
        function open() { ++opened }
        function close() { ++closed }
    }
    QtObject {
        id: tabPanel
        property bool isCheckTabActive: true
    }
    QtObject {
        id: vntDatabase
        property var searches: []
        property var logQueries: []
        function getCheckHistoryResults(model, results, keyword, startDate, endDate, expanded) {
            searches.push({model: model, results: results, keyword: keyword, startDate: startDate, endDate: endDate})
        }
        function getDetailedMessages(uid) {
            logQueries.push(uid)
            return "stored log of " + uid
        }
    }
    QtObject {
        id: reportGenerator
        property string reportFile: "report.zip"
        property bool succeeds: true
        property var calls: []
        // The existing file a save would replace unasked, as unconfirmedReplacement gives it.
        property string replacement: ""
        function generateReport(list, database, url, number, from, to, notes, includeDetails) {
            calls.push({list: list, database: database, url: url, number: number, includeDetails: includeDetails})
            return succeeds
        }
        function unconfirmedReplacement(url, includeDetails) {
            return replacement
        }
    }

    VNTMXFFileCheck {
        id: checkTab
        width: parent.width
        height: 300
    }
    VNTMXFCheckLog {
        id: historyTab
        y: 300
        width: parent.width
        height: 300
    }
    VNTDetailsPanel {
        id: detailsPanel
        y: 600
        width: parent.width
    }

    // Items of the view trees, found by what they show.
    function findItem(item, predicate) {
        if (predicate(item))
            return item
        var children = item.children
        for (var i = 0; i < children.length; ++i) {
            var found = findItem(children[i], predicate)
            if (found)
                return found
        }
        return null
    }

    function findText(item, text) {
        return findItem(item, function(candidate) {
            return candidate.visible && candidate.text === text && candidate.hasOwnProperty("elide")
        })
    }

    // A message dialog is a window of its own: once it is closed, keys go to the views again.
    function activateWindow() {
        Window.window.requestActivate()
    }

    function addRow(list, fileName, size, status, messages, selected) {
        var row = list.createItem("{" + fileName + "}", "file:///media/clips/" + fileName, size, "MXF",
                                  new Date(2024, 0, 15, 10, 30), new Date(2024, 0, 16, 9, 0), status,
                                  selected, false, messages, ".")
        list.append(row)
        return row
    }

    TestCase {
        id: datePickerCase
        name: "DatePicker"
        when: windowShown

        // The masks of the locales the tests run under.
        readonly property var localeRows: ({
            "C": {format: "dd MM yyyy", mask: "99 99 9999; ", empty: "  "},
            "ja_JP": {format: "yyyy/MM/dd", mask: "9999/99/99; ", empty: "//"}
        })

        function startPicker() {
            return findChild(historyTab, "startDatePicker")
        }

        function field(picker) {
            return findChild(picker, "dateText")
        }

        // Types the digits of date written in the field's format, as a user would.
        function typeDate(picker, date) {
            var dateField = field(picker)
            var text = date.toLocaleDateString(Qt.locale(), dateField.dateFormat)
            dateField.forceActiveFocus()
            dateField.selectAll()
            for (var i = 0; i < text.length; ++i) {
                var c = text.charAt(i)
                if (c >= "0" && c <= "9")
                    keyClick(Qt.Key_0 + Number(c))
            }
        }

        function closeDialog(dialog) {
            dialog.close()
            tryVerify(function() { return !dialog.visible }, mainWindow.hangGuard)
            activateWindow()
            tryVerify(function() { return mainWindow.Window.active }, mainWindow.hangGuard)
        }

        function init() {
            startPicker().selectedDate = new Date(2024, 5, 10, 8, 0)
        }

        function test_formatFollowsLocale() {
            var row = localeRows[Qt.locale().name]
            if (!row)
                skip("no expected mask for locale " + Qt.locale().name)
            var dateField = field(startPicker())
            compare(dateField.dateFormat, row.format)
            compare(dateField.inputMask, row.mask)
            compare(dateField.emptyValue, row.empty)
            compare(dateField.text, new Date(2024, 5, 10).toLocaleDateString(Qt.locale(), row.format))
        }

        function test_rejects1999AndNamesItsFormat() {
            var picker = startPicker()
            var dateField = field(picker)
            var before = picker.selectedDate.getTime()
            typeDate(picker, new Date(1999, 4, 1))
            verify(!dateField.isValid)
            compare(picker.selectedDate.getTime(), before, "the selected date stays")

            verify(!picker.validate())
            var dialog = findChild(picker, "invalidDateDialog")
            tryVerify(function() { return dialog.visible }, mainWindow.hangGuard)
            compare(dialog.title, "Invalid date")
            compare(dialog.text, "Please enter a date in format " + dateField.dateFormat)
            if (Qt.locale().name === "ja_JP")
                verify(dialog.text.indexOf("yyyy/MM/dd") !== -1)
            closeDialog(dialog)
        }

        function test_acceptsCompleteDatesFrom2000() {
            var picker = startPicker()
            var dateField = field(picker)
            var spy = dateSelectedSpy
            spy.target = picker
            spy.clear()
            var rows = [
                {date: new Date(2000, 0, 1), valid: true},
                {date: new Date(2020, 1, 29), valid: true},
                {date: new Date(1999, 11, 31), valid: false}
            ]
            for (var i = 0; i < rows.length; ++i) {
                picker.selectedDate = new Date(2024, 5, 10)
                typeDate(picker, rows[i].date)
                compare(dateField.isValid, rows[i].valid, rows[i].date.toString())
                compare(picker.selectedDate.getTime() === rows[i].date.getTime(), rows[i].valid, rows[i].date.toString())
                compare(picker.validate(), rows[i].valid)
                if (!rows[i].valid)
                    closeDialog(findChild(picker, "invalidDateDialog"))
            }
            spy.clear()
            typeDate(picker, new Date(2021, 2, 3))
            keyClick(Qt.Key_Return)
            compare(spy.count, 1, "finishing an edited date announces it")
        }

        function test_incompleteTextIsInvalid() {
            var picker = startPicker()
            var dateField = field(picker)
            dateField.forceActiveFocus()
            dateField.selectAll()
            keyClick(Qt.Key_2)
            keyClick(Qt.Key_0)
            verify(!dateField.isValid)
            verify(!dateField.acceptableInput)
        }

        function test_calendarPicksAndCloses() {
            var picker = startPicker()
            var dateField = field(picker)
            var shade = findChild(picker, "calendarShade")
            var spy = dateSelectedSpy
            spy.target = picker
            spy.clear()
            typeDate(picker, new Date(1999, 4, 1))
            verify(!dateField.isValid)

            mouseClick(findChild(picker, "showCalendarButton"))
            verify(picker.calendar.visible)
            tryVerify(function() { return shade.visible }, mainWindow.hangGuard)
            verify(picker.calendar.activeFocus)
            picker.calendar.selectedDate = new Date(2023, 6, 14)
            keyClick(Qt.Key_Escape)
            verify(!picker.calendar.visible)
            compare(spy.count, 1)
            compare(dateField.text, new Date(2023, 6, 14).toLocaleDateString(Qt.locale(), dateField.dateFormat),
                    "the field shows the chosen date again")
            verify(dateField.isValid)

            mouseClick(findChild(picker, "showCalendarButton"))
            verify(picker.calendar.visible)
            mouseClick(shade, 5, 5)
            verify(!picker.calendar.visible)
            compare(spy.count, 2)
        }

        function test_datesEqual() {
            var picker = startPicker()
            var rows = [
                [dateHelper.nullDate(), dateHelper.nullDate(), true],
                [dateHelper.nullDate(), new Date(2020, 0, 1), false],
                [new Date(2020, 0, 1), dateHelper.nullDate(), false],
                [new Date(2020, 0, 1), new Date(2020, 0, 1), true],
                [new Date(2020, 0, 1), new Date(2020, 0, 1, 0, 0, 1), false]
            ]
            for (var i = 0; i < rows.length; ++i)
                compare(picker.datesEqual(rows[i][0], rows[i][1]), rows[i][2], "row " + i)
        }
    }

    TestCase {
        name: "CheckTabToolBar"
        when: windowShown

        function init() {
            vntListModel.clear()
            checkRunning = false
            vantrelValidator.aborting = false
        }

        function test_frameRateAndFormatTexts() {
            var rows = [
                {s60: true, s50: false, s24: true, sd: true, k4: true, k4Format: Q4KFormat.KTB,
                 frameRate: "Frame Rate: 60, 24", format: "Format: SD/HD, 4K-Deck"},
                {s60: true, s50: true, s24: true, sd: true, k4: true, k4Format: Q4KFormat.KTA,
                 frameRate: "Frame Rate: 60, 50, 24", format: "Format: SD/HD, 4K-Server"},
                {s60: false, s50: true, s24: false, sd: true, k4: false, k4Format: Q4KFormat.KTB,
                 frameRate: "Frame Rate: 50", format: "Format: SD/HD"},
                {s60: false, s50: false, s24: true, sd: false, k4: true, k4Format: Q4KFormat.KTA,
                 frameRate: "Frame Rate: 24", format: "Format: 4K-Server"},
                {s60: false, s50: false, s24: false, sd: false, k4: false, k4Format: Q4KFormat.KTA,
                 frameRate: "Frame Rate: none", format: "Format: none"}
            ]
            for (var i = 0; i < rows.length; ++i) {
                var row = rows[i]
                settings.system60 = row.s60
                settings.system50 = row.s50
                settings.system24 = row.s24
                settings.resolutionSD_HD = row.sd
                settings.resolution4K = row.k4
                settings.format4K = row.k4Format
                compare(findChild(checkTab, "frameRateLabel").text, row.frameRate, "row " + i)
                compare(findChild(checkTab, "formatLabel").text, row.format, "row " + i)
            }
        }

        function test_buttonsFollowTicksAndTheRunningCheck() {
            var clear = findChild(checkTab, "clearButton")
            var check = findChild(checkTab, "checkButton")
            var report = findChild(checkTab, "reportButton")
            var add = findChild(checkTab, "addButton")
            verify(!clear.enabled && !check.enabled && !report.enabled)
            verify(add.enabled)

            var shown = fileDialog.shown
            mouseClick(add)
            compare(fileDialog.shown, shown + 1)

            addRow(vntListModel, "A001.MXF", 1000, QCheckResult.CR_None, [], true)
            verify(clear.enabled && check.enabled && report.enabled)
            var reports = reportDialog.opened
            mouseClick(report)
            compare(reportDialog.opened, reports + 1)
            compare(check.text, "Check")
            var calls = checkFilesCalls
            mouseClick(check)
            compare(checkFilesCalls, calls + 1)

            checkRunning = true
            verify(!clear.enabled && !report.enabled && !add.enabled)
            verify(check.enabled)
            compare(check.text, "Stop")
            var opened = confirmStopChecksDialog.opened
            mouseClick(check)
            compare(confirmStopChecksDialog.opened, opened + 1)
            vantrelValidator.aborting = true
            verify(!check.enabled)

            vantrelValidator.aborting = false
            checkRunning = false
            vntListModel.setProperty(0, "selected", false)
            verify(!clear.enabled && !check.enabled && !report.enabled)
        }

        function test_filtersAndSearchTextReachTheTable() {
            var table = findChild(checkTab, "checkTable")
            addRow(vntListModel, "OK1.MXF", 1, QCheckResult.CR_OK, [], true)
            addRow(vntListModel, "WARN.MXF", 1, QCheckResult.CR_Warning, [], true)
            addRow(vntListModel, "BAD.MXF", 1, QCheckResult.CR_Refused_User, [], true)
            addRow(vntListModel, "NEW.MXF", 1, QCheckResult.CR_None, [], true)
            compare(table.model.count, 4)
            // Clicking a filter's tick box hides its result; never-checked rows always show.
            var filters = [["warningFilter", 3], ["errorFilter", 2], ["okFilter", 1]]
            for (var i = 0; i < filters.length; ++i) {
                mouseClick(findChild(checkTab, filters[i][0]), 6, 12)
                compare(table.model.count, filters[i][1], filters[i][0])
            }
            for (i = 0; i < filters.length; ++i)
                mouseClick(findChild(checkTab, filters[i][0]), 6, 12)
            compare(table.model.count, 4)

            var search = findChild(checkTab, "searchField")
            search.forceActiveFocus()
            keyClick(Qt.Key_W)
            keyClick(Qt.Key_A)
            compare(table.model.count, 1)
            search.text = ""
            compare(table.model.count, 4)
        }
    }

    TestCase {
        name: "CheckListTable"
        when: windowShown

        property var table: findChild(checkTab, "checkTable")

        function init() {
            vntListModel.clear()
            table.sortIndicatorColumn = 2
            table.sortIndicatorOrder = Qt.AscendingOrder
            table.selection.clear()
        }

        function message(status, text) {
            return {status: status, messageText: text}
        }

        function shownNames() {
            var names = []
            for (var i = 0; i < table.model.count; ++i)
                names.push(table.model.get(i).fileName)
            return names.join(" ")
        }

        function visibleTexts(text) {
            var found = []
            var collect = function(item) {
                if (item.visible && item.text === text && item.hasOwnProperty("elide"))
                    found.push(item)
                for (var i = 0; i < item.children.length; ++i)
                    collect(item.children[i])
            }
            collect(table)
            return found
        }

        function clickHeader(role) {
            var x = 0
            for (var i = 0; i < table.columnCount; ++i) {
                var column = table.getColumn(i)
                if (column.role === role) {
                    mouseClick(table.__listView.headerItem, x + column.width / 2, table.headerHeight / 2)
                    return
                }
                x += column.width
            }
            fail("no column " + role)
        }

        function test_cellsOfFinishedAndRunningRows() {
            addRow(vntListModel, "BIG.MXF", 1500000000, QCheckResult.CR_OK, [message(QCheckResult.CR_OK, "only one")], false)
            addRow(vntListModel, "MULTI.MXF", 1, QCheckResult.CR_Refused,
                   [message(QCheckResult.CR_Refused, "first refused"), message(QCheckResult.CR_Warning, "second warning"),
                    message(QCheckResult.CR_OK, "third fine")], false)
            addRow(vntListModel, "TWO_OK.MXF", 1, QCheckResult.CR_OK,
                   [message(QCheckResult.CR_OK, "fine one"), message(QCheckResult.CR_OK, "fine two")], false)
            addRow(vntListModel, "QUEUED.MXF", 1, QCheckResult.CR_Queued, [], true)
            waitForRendering(table)

            compare(visibleTexts("1.500 GB").length, 1)
            compare(visibleTexts("only one").length, 1)
            compare(visibleTexts("first refused").length, 1)
            compare(visibleTexts("second warning").length, 0, "folded rows show their first message only")
            compare(visibleTexts(" (2 messages)").length, 1, "refused and warning messages are counted")
            compare(visibleTexts(" (0 messages)").length, 1, "OK messages are not")
            compare(visibleTexts("Progress: ").length, 1, "only the queued row shows progress")
            compare(visibleTexts(" (1 messages)").length, 0)

            vntListModel.setProperty(3, "resultStatus", QCheckResult.CR_Checking)
            vntListModel.setProperty(3, "messages", [message(QCheckResult.CR_None, ""), message(QCheckResult.CR_Refused, "a"),
                                                     message(QCheckResult.CR_Refused, "b")])
            waitForRendering(table)
            compare(visibleTexts("Progress: ").length, 1)
            compare(visibleTexts(" (2 messages)").length, 1, "a checking row shows no count")
        }

        function test_tickHeaderTicksShownRowsOnly() {
            addRow(vntListModel, "A.MXF", 1, QCheckResult.CR_OK, [], false)
            addRow(vntListModel, "B.MXF", 1, QCheckResult.CR_Warning, [], true)
            addRow(vntListModel, "C.MXF", 1, QCheckResult.CR_OK, [], true)
            mouseClick(findChild(checkTab, "warningFilter"), 6, 12)
            compare(shownNames(), "A.MXF C.MXF")

            clickHeader("selected")
            verify(vntListModel.get(0).selected && vntListModel.get(2).selected)
            clickHeader("selected")
            verify(!vntListModel.get(0).selected && !vntListModel.get(2).selected)
            verify(vntListModel.get(1).selected, "the hidden row is untouched")
            mouseClick(findChild(checkTab, "warningFilter"), 6, 12)
        }

        function test_headerClicksSort() {
            addRow(vntListModel, "b.mxf", 3, QCheckResult.CR_OK, [], false)
            addRow(vntListModel, "A.mxf", 2, QCheckResult.CR_OK, [], false)
            addRow(vntListModel, "c.mxf", 1, QCheckResult.CR_OK, [], false)
            compare(shownNames(), "A.mxf b.mxf c.mxf")
            clickHeader("fileName")
            compare(shownNames(), "c.mxf b.mxf A.mxf", "the sort column's header reverses the order")
            clickHeader("size")
            compare(shownNames(), "b.mxf A.mxf c.mxf", "another column sorts in the current order")
            compare(table.getColumn(table.sortIndicatorColumn).role, "size")
            clickHeader("size")
            compare(shownNames(), "c.mxf A.mxf b.mxf")
        }

        function test_messagesHeaderAndExpanderUnfold() {
            var messages = [message(QCheckResult.CR_Refused, "m1"), message(QCheckResult.CR_Warning, "m2"),
                            message(QCheckResult.CR_OK, "m3")]
            addRow(vntListModel, "A.MXF", 1, QCheckResult.CR_Refused, messages, false)
            addRow(vntListModel, "B.MXF", 1, QCheckResult.CR_Refused, messages, false)
            verify(!table.defaultMessageExpanded)

            clickHeader("messages")
            verify(vntListModel.get(0).expanded && vntListModel.get(1).expanded)
            verify(table.defaultMessageExpanded)
            waitForRendering(table)
            compare(visibleTexts("m2").length, 2)
            compare(table.model.getItemHeight(0), 3 * table.rowHeight)
            clickHeader("messages")
            verify(!vntListModel.get(0).expanded && !vntListModel.get(1).expanded)
            waitForRendering(table)
            compare(visibleTexts("m2").length, 0)

            // The expander of a row's first line unfolds that row alone.
            var expander = findItem(table.__listView.contentItem, function(item) {
                return item.visible && String(item.source).indexOf("expander_rest.png") !== -1
                       && item.mapToItem(table, 0, 0).y > table.headerHeight
            })
            verify(expander)
            mouseClick(expander)
            compare(vntListModel.get(0).expanded !== vntListModel.get(1).expanded, true)
        }

        function test_tickBoxFollowsItsRow() {
            addRow(vntListModel, "A.MXF", 1, QCheckResult.CR_OK, [], false)
            waitForRendering(table)
            var x = table.getColumn(0).width / 2
            var y = table.headerHeight + 4 + 8
            mouseClick(table, x, y)
            verify(vntListModel.get(0).selected)
            mouseClick(table, x, y)
            verify(!vntListModel.get(0).selected)
            vntListModel.setProperty(0, "selected", true)
            waitForRendering(table)
            var box = findItem(table.__listView.contentItem, function(item) {
                return item.hasOwnProperty("hoverOverride") && item.mapToItem(table, 0, 0).y > table.headerHeight
            })
            verify(box.checked, "the box still shows the row's value")
        }

        function test_highlightStaysOnItsFile() {
            for (var i = 0; i < 5; ++i)
                addRow(vntListModel, "F" + i + ".MXF", i, QCheckResult.CR_OK, [], false)
            table.selectRow(3)
            var item = vntListModel.get(3)
            compare(table.tabSelectedItem, item)

            vntListModel.remove(0, 2)
            compare(table.tabSelectedItem, item, "rows removed above")
            compare(table.selectedRow(), 1)

            addRow(vntListModel, "A.MXF", 9, QCheckResult.CR_OK, [], false)
            compare(table.tabSelectedItem, item, "a row sorted in above")
            compare(table.selectedRow(), 2)

            clickHeader("fileName")
            compare(table.tabSelectedItem, item, "re-sorted")
            compare(table.selectedRow(), table.model.indexOf(item))
            compare(table.model.get(table.selectedRow()).fileName, "F3.MXF")

            vntListModel.setProperty(vntListModel.count - 1, "fileName", "Z.MXF")
            compare(table.model.get(table.selectedRow()).fileName, "F3.MXF", "re-sorted by a data change")

            table.model.remove(table.selectedRow(), 1)
            compare(table.tabSelectedItem, null, "the highlighted row removed")
            compare(table.selectedRow(), -1)
        }
    }

    TestCase {
        name: "DetailsPanel"
        when: windowShown

        function test_opensTo200ThenToTheDraggedHeight() {
            var title = findText(detailsPanel, "Details")
            compare(detailsPanel.height, 30)
            mouseClick(title)
            compare(detailsPanel.height, 200)
            mouseClick(title)
            compare(detailsPanel.height, 30)
            detailsPanel.lastHeight = 150
            mouseClick(title)
            compare(detailsPanel.height, 150)
            mouseClick(title)
            compare(detailsPanel.height, 30)
            detailsPanel.lastHeight = 30
        }

        function test_showsTheHighlightedRowsLog() {
            vntListModel.clear()
            var row = addRow(vntListModel, "A.MXF", 1, QCheckResult.CR_OK, [], false)
            row.detailedMessages = "line 1\nline 2"
            var text = findChild(detailsPanel, "detailsText")
            compare(text.text, "")
            findChild(checkTab, "checkTable").selectRow(0)
            compare(text.text, "line 1\nline 2")
            vntListModel.clear()
            compare(text.text, "")
        }
    }

    TestCase {
        id: historyCase
        name: "HistoryTab"
        when: windowShown

        function picker(name) {
            return findChild(historyTab, name)
        }

        function search() {
            mouseClick(findChild(historyTab, "searchButton"))
        }

        function lastSearch() {
            return vntDatabase.searches[vntDatabase.searches.length - 1]
        }

        function init() {
            vntDatabase.searches = []
            vntDatabase.logQueries = []
            picker("startDatePicker").selectedDate = new Date(2024, 2, 1)
            picker("endDatePicker").selectedDate = new Date(2024, 2, 5)
        }

        function test_picksStartAtTheStartOfToday() {
            var today = new Date()
            today.setHours(0, 0, 0, 0)
            var created = createTemporaryObject(historyTabComponent, mainWindow)
            compare(findChild(created, "startDatePicker").selectedDate.getTime(), today.getTime())
            compare(findChild(created, "endDatePicker").selectedDate.getTime(), today.getTime())
        }

        function test_searchPassesFiltersKeywordAndDates() {
            findChild(historyTab, "keywordSearchTxt").text = "C0001"
            search()
            compare(vntDatabase.searches.length, 1)
            var call = lastSearch()
            compare(call.model, vntHistoryModel)
            compare(call.keyword, "C0001")
            compare(call.startDate.getTime(), new Date(2024, 2, 1).getTime())
            compare(call.endDate.getTime(), new Date(2024, 2, 5).getTime())
            compare(JSON.stringify(call.results), JSON.stringify([QCheckResult.CR_OK, QCheckResult.CR_Warning,
                                                                  QCheckResult.CR_Refused_User, QCheckResult.CR_Refused]))

            var rows = [
                {filter: "statusCheckOK", results: [QCheckResult.CR_Warning, QCheckResult.CR_Refused_User, QCheckResult.CR_Refused]},
                {filter: "statusCheckWarning", results: [QCheckResult.CR_Refused_User, QCheckResult.CR_Refused]},
                {filter: "statusCheckError", results: []}
            ]
            for (var i = 0; i < rows.length; ++i) {
                mouseClick(findChild(historyTab, rows[i].filter), 6, 12)
                search()
                compare(JSON.stringify(lastSearch().results), JSON.stringify(rows[i].results), rows[i].filter)
            }
            for (i = 0; i < rows.length; ++i)
                mouseClick(findChild(historyTab, rows[i].filter), 6, 12)
            findChild(historyTab, "keywordSearchTxt").text = ""
        }

        function test_dateRangeChecks() {
            var dialog = findChild(historyTab, "invalidDateRangeDialog")
            var rows = [
                {start: new Date(2024, 2, 5), end: new Date(2024, 2, 4), searched: false},
                {start: new Date(2024, 2, 5, 12, 0), end: new Date(2024, 2, 5), searched: true},
                {start: new Date(2024, 2, 5), end: new Date(2024, 2, 5), searched: true}
            ]
            for (var i = 0; i < rows.length; ++i) {
                vntDatabase.searches = []
                picker("startDatePicker").selectedDate = rows[i].start
                picker("endDatePicker").selectedDate = rows[i].end
                search()
                compare(vntDatabase.searches.length, rows[i].searched ? 1 : 0, "row " + i)
                compare(dialog.visible, !rows[i].searched, "row " + i)
                if (dialog.visible) {
                    compare(dialog.text, "Start date must be before end date!")
                    dialog.close()
                    tryVerify(function() { return !dialog.visible }, mainWindow.hangGuard)
                }
            }
            activateWindow()
        }

        function test_anInvalidDateStopsTheSearch() {
            var end = picker("endDatePicker")
            var field = findChild(end, "dateText")
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_1)
            search()
            compare(vntDatabase.searches.length, 0)
            var dialog = findChild(end, "invalidDateDialog")
            tryVerify(function() { return dialog.visible }, mainWindow.hangGuard)
            dialog.close()
            tryVerify(function() { return !dialog.visible }, mainWindow.hangGuard)
            end.selectedDate = new Date(2024, 2, 6)
            activateWindow()
        }

        function test_storedLogLoadsOnceWhenShown() {
            vntHistoryModel.clear()
            var row = addRow(vntHistoryModel, "H.MXF", 1, QCheckResult.CR_OK, [], false)
            var table = findChild(historyTab, "historyTable")
            table.selectRow(0)
            compare(vntDatabase.logQueries.length, 1)
            compare(row.detailedMessages, "stored log of {H.MXF}")
            table.selection.clear()
            table.selectRow(0)
            compare(vntDatabase.logQueries.length, 1, "a loaded log is not read again")

            detailsPanel.visible = false
            addRow(vntHistoryModel, "I.MXF", 1, QCheckResult.CR_OK, [], false)
            table.selectRow(1)
            compare(vntDatabase.logQueries.length, 1, "no log is read while the details panel is hidden")
            detailsPanel.visible = true
            vntHistoryModel.clear()
        }

        function test_clearRemovesTickedShownRows() {
            vntHistoryModel.clear()
            addRow(vntHistoryModel, "A.MXF", 1, QCheckResult.CR_OK, [], true)
            addRow(vntHistoryModel, "B.MXF", 1, QCheckResult.CR_Warning, [], false)
            var clear = findChild(historyTab, "btnHistClear")
            var report = findChild(historyTab, "btnHistReport")
            verify(clear.enabled && report.enabled)
            mouseClick(clear)
            compare(vntHistoryModel.count, 1)
            compare(vntHistoryModel.get(0).fileName, "B.MXF")
            verify(!clear.enabled && !report.enabled)
            vntHistoryModel.clear()
        }
    }

    Component {
        id: historyTabComponent
        VNTMXFCheckLog {}
    }

    TestCase {
        name: "ReportDialog"
        when: windowShown

        function test_reportsTheActiveTabsList() {
            var dialog = createTemporaryObject(reportDialogComponent, mainWindow)
            findChild(dialog, "txtNumber").text = "R-17"
            var rows = [
                {checkTab: true, list: vntListModel, database: null},
                {checkTab: false, list: vntHistoryModel, database: vntDatabase}
            ]
            for (var i = 0; i < rows.length; ++i) {
                tabPanel.isCheckTabActive = rows[i].checkTab
                reportGenerator.calls = []
                verify(dialog.generateReport("file:///tmp/out.zip", true, "unused"))
                compare(reportGenerator.calls.length, 1)
                var call = reportGenerator.calls[0]
                compare(call.list, rows[i].list)
                compare(call.database, rows[i].database)
                compare(call.number, "R-17")
                compare(call.includeDetails, true)
            }
            tabPanel.isCheckTabActive = true
            compare(findChild(dialog, "reportSaveDetailedDialog").reportFile, "report.zip")
            reportGenerator.succeeds = false
            verify(!dialog.generateReport("file:///tmp/out.pdf", false, ""))
            reportGenerator.succeeds = true
        }

        function test_saveDialogFilterFollowsTheCheckBox() {
            var dialog = createTemporaryObject(reportDialogComponent, mainWindow)
            var box = findChild(dialog, "includeDetailedReportsCB")
            var save = findChild(dialog, "reportSaveAsDlg")
            box.checked = false
            compare(JSON.stringify(save.nameFilters), JSON.stringify(["Report files(*.pdf)"]))
            box.checked = true
            compare(JSON.stringify(save.nameFilters), JSON.stringify(["Report files(*.zip)"]))
            verify(!save.selectExisting)
            compare(save.title, "Please enter report destination")
            box.checked = false
        }

        function test_aFileTheSaveDialogDidNotAskAboutIsReplacedOnlyWhenConfirmed() {
            var dialog = createTemporaryObject(reportDialogComponent, mainWindow)
            var save = findChild(dialog, "reportSaveAsDlg")
            var question = findChild(dialog, "reportReplaceDialog")
            var closed = reportDialog.closed
            reportGenerator.calls = []

            reportGenerator.replacement = "Delivery v1.2.pdf"
            save.accepted()
            compare(reportGenerator.calls.length, 0, "nothing is written before the answer")
            verify(question.visible)
            verify(question.text.indexOf("Delivery v1.2.pdf") >= 0, question.text)
            question.close()
            tryCompare(question, "visible", false, mainWindow.hangGuard)
            compare(reportGenerator.calls.length, 0, "cancelled: nothing written")

            save.accepted()
            question.acceptByOk()
            compare(reportGenerator.calls.length, 1)
            compare(reportDialog.closed, closed + 1)

            // The save dialog asked about the file itself: no second question.
            reportGenerator.replacement = ""
            save.accepted()
            verify(!question.visible)
            compare(reportGenerator.calls.length, 2)
        }
    }

    Component {
        id: reportDialogComponent
        VNTReportDialog {}
    }

    Component {
        id: settingsDialogComponent
        VNTSettingsDialog {}
    }

    TestCase {
        name: "SettingsDialog"
        when: windowShown

        function findText(item, text) {
            if (item.text === text)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findText(item.children[i], text)
                if (found)
                    return found
            }
            return null
        }

        // The last choice stays inside the content panel in the English face and in the Japanese
        // ones, whose lines are taller.
        function test_heightFitsTheChoicesInEachFace_data() {
            return [{tag: "Liberation Sans"}, {tag: "IPAPGothic"}, {tag: "Noto Sans CJK JP"}]
        }

        function test_heightFitsTheChoicesInEachFace(data) {
            var face = fixedFont.name
            fixedFont.name = data.tag
            var dialog = createTemporaryObject(settingsDialogComponent, mainWindow)
            var deck = findText(dialog, "Deck (KTB-2000)")
            verify(deck)
            waitForRendering(dialog)
            compare(dialog.width, 450)
            verify(dialog.height >= 300)
            var deckBottom = deck.mapToItem(dialog, 0, deck.height).y
            verify(deckBottom <= dialog.buttonPanel.y - 8, "bottom " + deckBottom + ", panel " + dialog.buttonPanel.y)
            fixedFont.name = face
        }
    }

    SignalSpy {
        id: dateSelectedSpy
        signalName: "dateSelected"
    }
}
