// The table of files of a tab: one row per check-list row through a sorting and filtering proxy,
// with the result icon, the progress of a running check, the row's messages folded to one line or
// unfolded, tick-all and unfold-all from the header, and the highlighted row kept on its file.
import QtQuick 2.4
import QtQuick.Controls 1.3
import vantrelValidatorLib 1.0
import "Styles"

KanuTableView {
    id: table

    // The columns, in order, by role name; read once when the table is created.
    property var columnRoles: []
    property CheckListModel sourceModel: null
    property CheckListModelItem tabSelectedItem: null
    property int headerHeight: 20
    property int rowHeight: 25
    // Whether new rows start unfolded.
    property bool defaultMessageExpanded: filterModel.allExpanded
    // The row under the pointer, -1 for none.
    property int hoverRow: -1
    readonly property string sortColumnRole: columnCount > 0 ? roleOfColumn(sortIndicatorColumn) : ""

    function toggleSelected() {
        filterModel.setPropertyAllRows("selected", !filterModel.allSelected)
    }

    function toggleExpanded() {
        filterModel.setPropertyAllRows("expanded", !filterModel.allExpanded)
    }

    function removeCheckedItems() {
        filterModel.removeSelectedItems()
    }

    // The width left to the last column (the messages), at least 500.
    function getTableColWidth() {
        var width = table.width
        for (var i = 0; i < columnCount - 1; ++i)
            width -= getColumn(i).width
        return Math.max(width - 20, 500)
    }

    function roleOfColumn(column) {
        var item = getColumn(column)
        return item ? item.role : ""
    }

    function selectedRow() {
        var row = -1
        selection.forEach(function(selected) { row = selected })
        return row
    }

    function selectRow(row) {
        selection.clear()
        currentRow = row
        selection.select(row)
    }

    // Selects the row noted before a removal or an insertion, once it has ended.
    function applyNewSelection() {
        if (filterModel.newSelection === -1)
            return
        selectRow(filterModel.newSelection)
        filterModel.newSelection = -1
    }

    function resultImage(status) {
        switch (status) {
        case QCheckResult.CR_None:
        case QCheckResult.CR_Queued:
        case QCheckResult.CR_Aborted:
            return ""
        case QCheckResult.CR_OK:
            return "Styles/Images/checked.png"
        case QCheckResult.CR_Warning:
            return "Styles/Images/warning.png"
        case QCheckResult.CR_Checking:
            return "Styles/Images/loading.png"
        }
        return "Styles/Images/error.png"
    }

    function formatDate(date) {
        if (!date || isNaN(date.getTime()))
            return ""
        return date.toLocaleString(Qt.locale(), Locale.NarrowFormat)
    }

    function cellText(role, value) {
        if (role === "size")
            return (Number(value) / (typeof isWindows !== "undefined" && isWindows ? 1073741824 : 1e9)).toFixed(3)
                   + " GB"
        if (role === "date" || role === "checkDate")
            return formatDate(value)
        if (value === undefined || value === null)
            return ""
        // The main window shows names and folders as the interface's language reads them.
        if ((role === "fileName" || role === "reelName") && typeof shownName === "function")
            return shownName(value)
        return String(value)
    }

    // Title, width, the cell and whether the user may move and resize the column, by role.
    function columnSpec(role) {
        switch (role) {
        case "selected":
            return {title: "", width: 25, fixed: true, cell: tickCell}
        case "resultStatus":
            return {title: "", width: 30, fixed: true, cell: resultCell}
        case "fileName":
            return {title: qsTr("File Name"), width: 200, fixed: false, cell: textCell}
        case "reelName":
            return {title: qsTr("Path"), width: 150, fixed: false, cell: textCell}
        case "size":
            return {title: qsTr("Size"), width: sizeMetrics.advanceWidth + 5, fixed: false, cell: textCell}
        case "date":
            return {title: qsTr("Modified Date"), width: dateMetrics.advanceWidth + 5, fixed: false, cell: textCell}
        case "checkDate":
            return {title: qsTr("Check Date"), width: dateMetrics.advanceWidth + 5, fixed: false, cell: textCell}
        case "messages":
            return {title: qsTr("Messages"), width: 500, fixed: true, cell: messagesCell}
        }
        return null
    }

    model: filterModel
    sortIndicatorColumn: 2
    sortIndicatorVisible: true
    selectionMode: SelectionMode.SingleSelection

    headerClicked: function(column) {
        var role = roleOfColumn(column)
        if (role === "selected") {
            toggleSelected()
        } else if (role === "messages") {
            toggleExpanded()
        } else {
            if (sortIndicatorColumn === column)
                sortIndicatorOrder = sortIndicatorOrder === Qt.AscendingOrder ? Qt.DescendingOrder : Qt.AscendingOrder
            sortIndicatorColumn = column
        }
    }

    Component.onCompleted: {
        for (var i = 0; i < columnRoles.length; ++i) {
            var spec = columnSpec(columnRoles[i])
            if (!spec)
                continue
            var column = columnComponent.createObject(table, {
                role: columnRoles[i],
                title: spec.title,
                width: spec.width,
                movable: !spec.fixed,
                resizable: !spec.fixed,
                delegate: spec.cell
            })
            addColumn(column)
            if (columnRoles[i] === "messages")
                column.width = Qt.binding(getTableColWidth)
        }
    }

    SortFilterCheckListModel {
        id: filterModel

        // The row to select once a removal or an insertion has ended, -1 for none.
        property int newSelection: -1

        source: table.sourceModel
        sortOrder: table.sortIndicatorOrder
        sortCaseSensitivity: Qt.CaseInsensitive
        sortRole: table.sourceModel && table.sourceModel.count > 0 ? table.sortColumnRole : ""
        rowHeight: table.rowHeight
    }

    // The table's selection is by row number: keep the highlight on the same file while the
    // proxy's rows move.
    Connections {
        target: filterModel

        function onRowsAboutToBeRemoved(parent, first, last) {
            var row = table.selectedRow()
            if (row < first)
                return
            table.selection.clear()
            if (row > last)
                filterModel.newSelection = row - (last - first + 1)
        }
        function onRowsAboutToBeInserted(parent, first, last) {
            var row = table.selectedRow()
            if (row < 0 || first > row)
                return
            table.selection.clear()
            filterModel.newSelection = row + (last - first + 1)
        }
        function onRowsRemoved() {
            table.applyNewSelection()
        }
        function onRowsInserted() {
            table.applyNewSelection()
        }
        function onRowsAboutToBeMoved() {
            table.selection.clear()
        }
        function onLayoutChanged() {
            var item = table.tabSelectedItem
            if (!item || item === filterModel.get(table.selectedRow()))
                return
            table.selection.clear()
            var row = filterModel.indexOf(item)
            if (row !== -1)
                table.selectRow(row)
        }
    }

    Connections {
        target: table.selection

        function onSelectionChanged() {
            var row = table.selectedRow()
            table.tabSelectedItem = row === -1 ? null : filterModel.get(row)
        }
    }

    TextMetrics {
        id: sizeMetrics
        font.family: fixedFont.name
        font.pixelSize: 12
        text: " 0.000 GB "
    }

    // The current date and time with every digit an 8: the widest the locale writes.
    TextMetrics {
        id: dateMetrics
        font.family: fixedFont.name
        font.pixelSize: 12
        text: " " + new Date().toLocaleString(Qt.locale(), Locale.NarrowFormat).replace(/[0-9]/g, "8") + " "
    }

    Component {
        id: columnComponent
        TableViewColumn {}
    }

    headerDelegate: Item {
        id: headerCell

        readonly property string role: table.roleOfColumn(styleData.column)

        height: table.headerHeight

        Image {
            id: headerLeft
            width: 4
            height: parent.height
            source: "Styles/Images/tableButton_left.png"
        }
        Image {
            anchors.left: headerLeft.right
            anchors.right: headerRight.left
            height: parent.height
            source: "Styles/Images/tableButton_centre.png"
        }
        Image {
            id: headerRight
            anchors.right: parent.right
            width: 4
            height: parent.height
            source: "Styles/Images/tableButton_right.png"
        }

        KanuCheckBox {
            visible: headerCell.role === "selected"
            anchors.centerIn: parent
            checked: filterModel.allSelected
            hoverOverride: styleData.containsMouse
        }

        Row {
            visible: headerCell.role === "messages"
            x: 10
            height: parent.height
            spacing: 10

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 12
                source: "Styles/Images/expander_rest.png"
                rotation: filterModel.allExpanded ? 45 : 0
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: styleData.value
                font.family: fixedFont.name
                font.pixelSize: 12
                color: colourPalette.font
            }
        }

        Text {
            visible: headerCell.role !== "selected" && headerCell.role !== "messages"
            anchors.fill: parent
            anchors.leftMargin: 5
            anchors.rightMargin: 5
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            text: styleData.value
            font.family: fixedFont.name
            font.pixelSize: 12
            color: colourPalette.font
        }

        Image {
            visible: table.sortIndicatorVisible && styleData.column === table.sortIndicatorColumn
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 6
            source: "Styles/Images/arrowDown.png"
            rotation: table.sortIndicatorOrder === Qt.AscendingOrder ? 180 : 0

            Behavior on rotation {
                NumberAnimation {}
            }
        }
    }

    // Also draws the filler rows under the last row, which have no model and no row number.
    rowDelegate: Rectangle {
        readonly property bool isRow: styleData.row !== undefined && styleData.row >= 0
        readonly property int messageCount: isRow && model && model.messages ? model.messages.count : 0
        readonly property bool unfolded: isRow && model ? model.expanded : table.defaultMessageExpanded

        implicitHeight: table.rowHeight
        height: unfolded && messageCount > 0 ? table.rowHeight * messageCount : table.rowHeight
        color: styleData.selected && showDetailsPanel ? colourPalette.menuBarItemSelect
             : isRow && styleData.row === table.hoverRow && showDetailsPanel ? colourPalette.menuBarItemHover
             : styleData.alternate ? colourPalette.tableOddRow : colourPalette.tableEvenRow

        MouseArea {
            anchors.fill: parent
            enabled: parent.isRow
            acceptedButtons: Qt.NoButton
            hoverEnabled: true
            onEntered: table.hoverRow = styleData.row
            onExited: {
                if (table.hoverRow === styleData.row)
                    table.hoverRow = -1
            }
        }
    }

    Component {
        id: tickCell

        Item {
            KanuCheckBox {
                id: tickBox
                anchors.horizontalCenter: parent.horizontalCenter
                y: 4
                checked: styleData.value === true
                hoverOverride: table.hoverRow === styleData.row
                onHoveredChanged: {
                    if (hovered)
                        table.hoverRow = styleData.row
                    else if (table.hoverRow === styleData.row)
                        table.hoverRow = -1
                }
                // The row's value decides; the box's own toggle would cut its binding.
                onClicked: {
                    filterModel.setProperty(styleData.row, "selected", !styleData.value)
                    checked = Qt.binding(function() { return styleData.value === true })
                }
            }
        }
    }

    Component {
        id: resultCell

        Item {
            Image {
                id: resultIcon
                readonly property bool checking: styleData.value === QCheckResult.CR_Checking

                anchors.horizontalCenter: parent.horizontalCenter
                y: 4
                width: 17
                height: 17
                source: table.resultImage(styleData.value)

                onCheckingChanged: {
                    if (!checking)
                        rotation = 0
                }

                NumberAnimation on rotation {
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                    running: resultIcon.checking
                }
            }
        }
    }

    Component {
        id: textCell

        Item {
            clip: true

            Text {
                y: 5
                width: parent.width
                elide: Text.ElideMiddle
                font.family: fixedFont.name
                font.pixelSize: 12
                color: colourPalette.font
                text: table.cellText(styleData.role, styleData.value)
            }
        }
    }

    Component {
        id: messagesCell

        Item {
            id: cell

            readonly property int row: styleData.row
            readonly property var messages: model ? model.messages : null
            readonly property int status: model ? model.resultStatus : QCheckResult.CR_None
            readonly property bool inQueue: status === QCheckResult.CR_Checking || status === QCheckResult.CR_Queued
            readonly property bool unfolded: model ? model.expanded : table.defaultMessageExpanded

            function textColour(messageStatus) {
                if (styleData.selected && showDetailsPanel)
                    return colourPalette.panelBackground
                switch (messageStatus) {
                case QCheckResult.CR_Warning:
                case QCheckResult.CR_Aborted:
                    return "yellow"
                case QCheckResult.CR_OK:
                    return colourPalette.font
                }
                return "red"
            }

            clip: true

            Column {
                width: parent.width

                Repeater {
                    model: cell.messages

                    Item {
                        id: line

                        readonly property bool first: index === 0

                        width: cell.width
                        height: table.rowHeight
                        visible: line.first || cell.unfolded
                        clip: true

                        Row {
                            x: 10
                            height: parent.height
                            spacing: 10

                            Item {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 6
                                height: 12

                                Image {
                                    anchors.fill: parent
                                    visible: line.first && cell.messages.count > 1
                                    source: "Styles/Images/expander_rest.png"
                                    rotation: cell.unfolded ? 45 : 0

                                    MouseArea {
                                        anchors.fill: parent
                                        anchors.margins: -3
                                        onClicked: filterModel.setProperty(cell.row, "expanded", !cell.unfolded)
                                    }
                                }
                            }

                            Text {
                                y: 5
                                text: model.messageText
                                font.family: fixedFont.name
                                font.pixelSize: 12
                                color: cell.textColour(model.status)
                            }

                            Text {
                                y: 5
                                visible: line.first && !cell.inQueue && cell.messages.count > 1
                                text: qsTr(" (%n messages)", "", cell.messages.refusedWarningCount)
                                font.family: fixedFont.name
                                font.pixelSize: 12
                                color: cell.textColour(model.status)
                            }
                        }
                    }
                }
            }

            // Over the first line, which holds the empty placeholder while a check runs.
            Item {
                visible: cell.inQueue
                x: 20
                width: cell.width - x
                height: table.rowHeight

                Text {
                    id: progressLabel
                    x: 5
                    y: 5
                    text: qsTr("Progress: ")
                    font.family: fixedFont.name
                    font.pixelSize: 12
                    color: colourPalette.font
                }

                KanuProgressBar {
                    anchors.left: progressLabel.right
                    anchors.leftMargin: 10
                    y: 10
                    width: cell.width / 2
                    minimumValue: 0
                    maximumValue: 100
                    value: model ? model.progress : 0
                }
            }
        }
    }
}
