// The collapsible panel under the tabs with the detailed log of the highlighted row.
import QtQuick 2.4
import QtQuick.Controls 1.3
import "Styles"

KanuPanel {
    id: detailsPanel

    readonly property int foldedHeight: 30
    // The height the user last dragged the panel to; the main window keeps it up to date.
    property int lastHeight: foldedHeight
    readonly property bool unfolded: height > foldedHeight

    // Down while the panel is open (a click closes it), up while it is folded.
    function expanderImage(state) {
        return Qt.resolvedUrl("Styles/Images/panelExpander" + (unfolded ? "Down_" : "Up_") + state + ".png")
    }

    function toggle() {
        if (height === foldedHeight)
            height = lastHeight === foldedHeight ? 200 : lastHeight
        else
            height = foldedHeight
    }

    height: foldedHeight

    KanuImageButton {
        id: expanderButton
        x: 8
        y: 7
        width: 18
        height: 18
        imgSource: detailsPanel.expanderImage("rest")
        imgOverSource: detailsPanel.expanderImage("hover")
        imgDownSource: detailsPanel.expanderImage("pressed")
        onClicked: detailsPanel.toggle()
    }

    Text {
        id: title
        anchors.left: expanderButton.right
        anchors.leftMargin: 5
        y: 7
        text: qsTr("Details")
        font.family: fixedFont.name
        font.pixelSize: 13
        color: colourPalette.font

        MouseArea {
            anchors.fill: parent
            onClicked: detailsPanel.toggle()
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: detailsPanel.foldedHeight
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.bottomMargin: 8
        visible: height > 0
        color: colourPalette.tableEvenRow
        border.color: "black"

        KanuScrollView {
            id: scrollView
            anchors.fill: parent
            anchors.margins: 1
            horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
            verticalScrollBarPolicy: detailsPanel.height > 100 ? Qt.ScrollBarAsNeeded : Qt.ScrollBarAlwaysOff

            TextEdit {
                id: detailsText
                objectName: "detailsText"
                width: scrollView.viewport.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textMargin: 10
                font.family: fixedFont.name
                font.pixelSize: 12
                color: colourPalette.font
                selectionColor: colourPalette.menuBarItemSelect
                text: currentSelectedItem ? currentSelectedItem.detailedMessages : ""

                // Scrolls just enough to show the cursor.
                onCursorRectangleChanged: {
                    var flickable = scrollView.flickableItem
                    if (cursorRectangle.y < flickable.contentY)
                        flickable.contentY = cursorRectangle.y
                    else if (cursorRectangle.y + cursorRectangle.height > flickable.contentY + flickable.height)
                        flickable.contentY = cursorRectangle.y + cursorRectangle.height - flickable.height
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            cursorShape: Qt.IBeamCursor
        }
    }
}
