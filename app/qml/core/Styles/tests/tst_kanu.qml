// Test cases of the Kanu kit over the compiled-in resources: every component and image is there,
// the table's header-click hook, and the looks that carry state (disabled, hover, invalid, progress).
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtTest 1.2
import Qt.labs.folderlistmodel 2.1
import "qrc:/core"
import "qrc:/core/Styles"

Item {
    id: scene

    width: 640
    height: 480

    VNTColourPalette {
        id: colourPalette
    }
    FontLoader {
        id: fixedFont
        name: "Arial"
    }

    FolderListModel {
        id: imageFolder
        folder: "qrc:/core/Styles/Images"
        nameFilters: ["*.png"]
        showDirs: false
    }

    ListModel {
        id: rows
        ListElement { name: "b.mxf"; path: "/x"; size: "2" }
        ListElement { name: "a.mxf"; path: "/y"; size: "1" }
    }

    KanuTableView {
        id: table
        x: 0
        y: 0
        width: 400
        height: 150
        model: rows
        TableViewColumn { role: "name"; title: "File Name"; width: 100 }
        TableViewColumn { role: "path"; title: "Path"; width: 100 }
        TableViewColumn { role: "size"; title: "Size"; width: 100 }
    }

    Column {
        y: 160
        spacing: 4

        KanuButton { id: button; text: "Check" }
        KanuCheckBox { id: checkBox }
        KanuTextField { id: field; width: 100 }
        KanuProgressBar { id: progress; width: 102 }
        KanuGroupBox {
            id: groupBox
            width: 100
            height: 50
            title: "Group"
            Item { id: groupChild }
        }
    }

    function imagesUnder(item, pattern) {
        var found = []
        if (item.source !== undefined && String(item.source).indexOf(pattern) >= 0)
            found.push(item)
        for (var i = 0; i < item.children.length; ++i)
            found = found.concat(imagesUnder(item.children[i], pattern))
        return found
    }

    function textUnder(item) {
        for (var i = 0; i < item.children.length; ++i) {
            var child = item.children[i]
            if (String(child).indexOf("QQuickText") === 0)
                return child
            var found = textUnder(child)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        name: "Kanu"
        when: windowShown

        function test_components_data() {
            return ["KanuButton", "KanuImageButton", "KanuCheckBox", "KanuRadioButton", "KanuTextField",
                    "KanuTextArea", "KanuScrollViewStyle", "KanuScrollView", "KanuTableView", "KanuTabView",
                    "KanuPanel", "KanuWindowFrame", "KanuMenuBar", "KanuProgressBar",
                    "KanuVerticalToolBarSeparator", "KanuGroupBox", "KanuCalendarStyle"].map(function(name) {
                return { tag: name, name: name }
            })
        }

        // A style is made by its control, which hands it the control it draws.
        function test_components(data) {
            var hosts = { KanuScrollViewStyle: "ScrollView", KanuCalendarStyle: "Calendar" }
            var component = hosts[data.name] !== undefined
                    ? Qt.createQmlObject("import QtQuick 2.4; import QtQuick.Controls 1.4; import \"qrc:/core/Styles\"; Component { " + hosts[data.name] + " { style: "
                                         + data.name + " {} } }", scene)
                    : Qt.createComponent("qrc:/core/Styles/" + data.name + ".qml")
            compare(component.status, Component.Ready, component.errorString())
            var object = component.createObject(scene)
            verify(object !== null)
            object.destroy()
        }

        // Every image at 1x and 2x, each loadable: a family member missing from the resource file shows here.
        function test_images() {
            tryCompare(imageFolder, "status", FolderListModel.Ready)
            compare(imageFolder.count, 202)
            var names = {}
            for (var i = 0; i < imageFolder.count; ++i)
                names[imageFolder.get(i, "fileName")] = true
            for (var name in names) {
                if (name.indexOf("@2x") < 0)
                    verify(names[name.replace(".png", "@2x.png")], name + " has no @2x twin")
                // Uncached: Qt's image cache lives until the process ends.
                var image = createTemporaryQmlObject("import QtQuick 2.4; Image { cache: false; source: 'qrc:/core/Styles/Images/"
                                                     + name + "' }", scene)
                compare(image.status, Image.Ready, name)
            }
        }

        function init() {
            table.headerClicked = null
            table.sortIndicatorColumn = 0
            table.sortIndicatorOrder = Qt.AscendingOrder
        }

        function test_headerHookReplacesSorting() {
            var clicked = []
            table.headerClicked = function(column) { clicked.push(column) }
            mouseClick(table, 150, 10)
            mouseClick(table, 50, 10)
            compare(clicked, [1, 0])
            compare(table.sortIndicatorColumn, 0)
            compare(table.sortIndicatorOrder, Qt.AscendingOrder)
        }

        function test_headerWithoutHookSorts() {
            mouseClick(table, 150, 10)
            compare(table.sortIndicatorColumn, 1)
            compare(table.sortIndicatorOrder, Qt.AscendingOrder)
            mouseClick(table, 150, 10)
            compare(table.sortIndicatorColumn, 1)
            compare(table.sortIndicatorOrder, Qt.DescendingOrder)
        }

        function test_headerDragMovesColumn() {
            var clicked = []
            table.headerClicked = function(column) { clicked.push(column) }
            mousePress(table, 50, 10)
            for (var x = 55; x <= 180; x += 5)
                mouseMove(table, x, 10)
            mouseRelease(table, 180, 10)
            compare(table.getColumn(0).role, "path")
            compare(table.getColumn(1).role, "name")
            compare(clicked, [])
            table.moveColumn(1, 0)
            compare(table.getColumn(0).role, "name")
        }

        function test_headerResize() {
            mousePress(table, 100, 10)
            mouseMove(table, 110, 10)
            mouseMove(table, 130, 10)
            mouseRelease(table, 130, 10)
            compare(table.getColumn(0).width, 130)
            table.getColumn(0).width = 100
        }

        function test_disabledButton() {
            var caps = imagesUnder(button, "buttonHeight26")
            compare(caps.length, 3)
            var label = textUnder(button)
            var restY = label.y
            button.enabled = false
            for (var i = 0; i < caps.length; ++i)
                verify(String(caps[i].source).indexOf("_disabled.png") > 0, caps[i].source)
            compare(label.y, restY + 1)
            compare(label.color, colourPalette.fontDisabled)
            button.enabled = true
            for (i = 0; i < caps.length; ++i)
                verify(String(caps[i].source).indexOf("_rest.png") > 0, caps[i].source)
            compare(label.y, restY)
        }

        function test_checkBoxHoverOverride() {
            var indicator = imagesUnder(checkBox, "checkbox")[0]
            verify(String(indicator.source).indexOf("checkboxDeselected_rest") > 0, indicator.source)
            checkBox.hoverOverride = true
            verify(String(indicator.source).indexOf("checkboxDeselected_hover") > 0, indicator.source)
            checkBox.checked = true
            verify(String(indicator.source).indexOf("checkboxSelected_hover") > 0, indicator.source)
            checkBox.hoverOverride = null
            verify(String(indicator.source).indexOf("checkboxSelected_rest") > 0, indicator.source)
            checkBox.checked = false
        }

        function test_invalidTextFieldTurnsRed() {
            field.isValid = true
            verify(Qt.colorEqual(field.__style.textColor, colourPalette.font))
            field.isValid = false
            verify(Qt.colorEqual(field.__style.textColor, "red"))
            field.isValid = Qt.binding(function() { return field.acceptableInput })
        }

        function test_progressBar_data() {
            return [
                { tag: "half", minimum: 0, maximum: 100, value: 50, width: 50 },
                { tag: "empty", minimum: 0, maximum: 100, value: 0, width: 0 },
                { tag: "full", minimum: 0, maximum: 100, value: 100, width: 100 },
                { tag: "beyond", minimum: 0, maximum: 100, value: 150, width: 100 },
                { tag: "offset range", minimum: 10, maximum: 110, value: 60, width: 50 },
                { tag: "empty range", minimum: 5, maximum: 5, value: 5, width: 0 }
            ]
        }

        function test_progressBar(data) {
            progress.minimumValue = data.minimum
            progress.maximumValue = data.maximum
            progress.value = data.value
            var indicator = imagesUnder(progress, "progressBarIndicator")[0]
            compare(indicator.width, data.width)
            compare(indicator.visible, data.width > 0)
        }

        function test_groupBoxMovesChildrenIntoContent() {
            compare(groupChild.parent, groupBox.contentItem)
        }
    }
}
