// Multi-line text area of the Kanu kit, with the kit's scroll bars.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3

TextArea {
    id: area

    style: TextAreaStyle {
        readonly property KanuScrollViewStyle scrollParts: KanuScrollViewStyle {}

        font.family: fixedFont.name
        font.pixelSize: 12
        textColor: colourPalette.fontHover
        selectionColor: colourPalette.menuBarItemSelect
        selectedTextColor: colourPalette.fontHover
        backgroundColor: area.readOnly ? colourPalette.displayOnlyBackground : colourPalette.background

        frame: Rectangle {
            color: "transparent"
            border.width: 1
            border.color: area.readOnly ? colourPalette.displayOnlyBackground : colourPalette.backgroundDark
        }

        transientScrollBars: false
        minimumHandleLength: 20
        handleOverlap: scrollParts.handleOverlap
        corner: scrollParts.corner
        scrollBarBackground: scrollParts.scrollBarBackground
        incrementControl: scrollParts.incrementControl
        decrementControl: scrollParts.decrementControl
        handle: scrollParts.handle
    }
}
