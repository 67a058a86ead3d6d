// Table view of the Kanu kit: alternating rows, image header cells and a header-click hook.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3

TableView {
    id: table

    // function(column): when set, a click on a header cell calls it instead of sorting by that column.
    property var headerClicked: null

    // The table's own column list (a ListModel of { columnItem }), taken over from the stock header.
    property var __columnModel: null

    implicitWidth: 100
    implicitHeight: 62

    function __headerCellClicked(column) {
        if (typeof headerClicked === "function") {
            headerClicked(column)
            return
        }
        if (sortIndicatorColumn === column)
            sortIndicatorOrder = sortIndicatorOrder === Qt.AscendingOrder ? Qt.DescendingOrder : Qt.AscendingOrder
        sortIndicatorColumn = column
    }

    // The stock header sorts on every click and offers no way to intercept it, so once the stock
    // header exists its column model is taken and the header is replaced by kanuHeader below.
    function __installHeader() {
        if (__columnModel !== null)
            return
        var stock = __listView.headerItem
        if (!stock || !stock.headerRepeater)
            return
        __columnModel = stock.headerRepeater.model
        contentHeader = kanuHeader
    }

    Component.onCompleted: __installHeader()

    Connections {
        target: table.__listView
        function onHeaderItemChanged() { table.__installHeader() }
    }

    Component {
        id: kanuHeader

        Item {
            id: tableHeader

            // Read by the stock table code (content width, column lookup, resize to contents).
            property alias headerRow: row
            property alias headerRepeater: repeater

            visible: table.headerVisible
            width: Math.max(row.width + table.__listView.vScrollbarPadding, table.viewport.width)
            height: visible ? row.height : 0

            Row {
                id: row

                Repeater {
                    id: repeater

                    property int targetIndex: -1
                    property int dragIndex: -1

                    model: table.__columnModel

                    delegate: Item {
                        id: cell

                        readonly property int column: index
                        readonly property var columnItem: model.columnItem
                        readonly property bool movable: !!columnItem && columnItem.movable && table.columnCount > 1

                        // Earlier cells above later ones, so a resize grip reaching over the next cell wins.
                        z: -index
                        width: columnItem ? columnItem.width : 0
                        implicitWidth: headerStyle.implicitWidth
                        height: headerStyle.height
                        visible: !!columnItem && columnItem.visible

                        Loader {
                            id: headerStyle
                            width: parent.width
                            sourceComponent: table.headerDelegate
                            property QtObject styleData: QtObject {
                                readonly property string value: cell.columnItem ? cell.columnItem.title : ""
                                readonly property bool pressed: clickArea.pressed
                                readonly property bool containsMouse: clickArea.containsMouse
                                readonly property int column: cell.column
                                readonly property int textAlignment: cell.columnItem ? cell.columnItem.horizontalAlignment : Text.AlignLeft
                                readonly property bool resizable: !!cell.columnItem && cell.columnItem.resizable
                            }
                        }

                        // Marks where a dragged column would land.
                        Rectangle {
                            anchors.fill: parent
                            visible: cell.movable
                            opacity: cell.column === repeater.targetIndex && repeater.targetIndex !== repeater.dragIndex ? 0.5 : 0
                            color: colourPalette.menuBarItemSelect
                        }

                        MouseArea {
                            id: clickArea
                            anchors.fill: parent
                            hoverEnabled: true
                            drag.axis: Drag.XAxis
                            drag.target: cell.movable ? dragImage : null

                            onClicked: table.__headerCellClicked(cell.column)
                            onPressed: repeater.dragIndex = cell.column
                            onPositionChanged: {
                                if (!drag.active)
                                    return
                                var centre = dragImage.x + cell.width / 2
                                for (var h = table.columnCount - 1; h >= 0; --h) {
                                    var other = repeater.itemAt(h)
                                    if (other && other.visible && centre > other.x) {
                                        repeater.targetIndex = h
                                        break
                                    }
                                }
                            }
                            onReleased: {
                                var target = repeater.targetIndex
                                repeater.targetIndex = -1
                                repeater.dragIndex = -1
                                if (target >= 0 && target !== cell.column && table.getColumn(target).movable)
                                    table.moveColumn(cell.column, target)
                            }
                        }

                        // The header cell that follows the pointer while a column is dragged.
                        Loader {
                            id: dragImage
                            readonly property real restingX: cell.x
                            parent: tableHeader
                            x: restingX
                            width: cell.width
                            height: parent.height
                            opacity: 0.5
                            visible: clickArea.drag.active
                            sourceComponent: table.headerDelegate
                            property QtObject styleData: headerStyle.styleData
                            onVisibleChanged: {
                                if (!visible)
                                    x = Qt.binding(function() { return restingX })
                            }
                        }

                        MouseArea {
                            id: resizeArea
                            property real offset: 0
                            width: 16
                            height: parent.height
                            anchors.right: parent.right
                            anchors.rightMargin: -width / 2
                            preventStealing: true
                            enabled: !!cell.columnItem && cell.columnItem.resizable
                            cursorShape: enabled && repeater.dragIndex === -1 ? Qt.SplitHCursor : Qt.ArrowCursor
                            onPressed: offset = mouseX
                            onPositionChanged: cell.columnItem.width = Math.max(20, cell.columnItem.width + mouseX - offset)
                            onDoubleClicked: cell.columnItem.resizeToContents()
                        }
                    }
                }
            }

            // Header background right of the last column.
            Loader {
                readonly property real remainingWidth: parent.width - row.width
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.bottom: row.bottom
                width: remainingWidth
                visible: remainingWidth > 0
                z: -1
                sourceComponent: table.headerDelegate
                property QtObject styleData: QtObject {
                    readonly property string value: ""
                    readonly property bool pressed: false
                    readonly property bool containsMouse: false
                    readonly property int column: -1
                    readonly property int textAlignment: Text.AlignLeft
                    readonly property bool resizable: false
                }
            }
        }
    }

    style: TableViewStyle {
        readonly property KanuScrollViewStyle scrollParts: KanuScrollViewStyle {}

        textColor: colourPalette.font
        highlightedTextColor: colourPalette.fontHover
        backgroundColor: colourPalette.tableEvenRow
        alternateBackgroundColor: colourPalette.tableOddRow

        frame: Rectangle {
            color: "transparent"
            border.width: 1
            border.color: "black"
        }

        transientScrollBars: false
        minimumHandleLength: scrollParts.minimumHandleLength
        handleOverlap: scrollParts.handleOverlap
        corner: scrollParts.corner
        scrollBarBackground: scrollParts.scrollBarBackground
        incrementControl: scrollParts.incrementControl
        decrementControl: scrollParts.decrementControl
        handle: scrollParts.handle

        headerDelegate: Item {
            height: 20
            implicitWidth: title.implicitWidth + 10

            Image {
                width: 4
                height: parent.height
                source: "Images/tableButton_left.png"
            }
            Image {
                x: 4
                width: Math.max(0, parent.width - 8)
                height: parent.height
                // The image is uniform along its length: stretched, it shows what tiling would show.
                source: "Images/tableButton_centre.png"
            }
            Image {
                x: parent.width - 4
                width: 4
                height: parent.height
                source: "Images/tableButton_right.png"
            }
            Text {
                id: title
                anchors.fill: parent
                anchors.leftMargin: 5
                anchors.rightMargin: 5
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: styleData.value
                font.family: fixedFont.name
                font.pixelSize: 12
                color: colourPalette.font
            }
        }

        rowDelegate: Rectangle {
            height: 20
            color: styleData.alternate ? colourPalette.tableOddRow : colourPalette.tableEvenRow
        }

        itemDelegate: Item {
            height: Math.max(16, label.implicitHeight)
            property int implicitWidth: label.implicitWidth + 10

            Text {
                id: label
                x: 5
                width: parent.width - 10
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: styleData.textAlignment
                elide: styleData.elideMode
                text: styleData.value !== undefined && styleData.value !== null ? styleData.value.toString() : ""
                font.family: fixedFont.name
                font.pixelSize: 12
                color: colourPalette.font
            }
        }
    }
}
