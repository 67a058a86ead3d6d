// Single-line text field of the Kanu kit; text and border turn red while isValid is false.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3

TextField {
    id: field

    property bool isValid: acceptableInput

    style: TextFieldStyle {
        font.family: fixedFont.name
        font.pixelSize: 12
        textColor: field.isValid ? colourPalette.font : "red"
        placeholderTextColor: colourPalette.fontDisabled
        selectionColor: colourPalette.menuBarItemSelect
        selectedTextColor: colourPalette.fontHover

        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 24
            color: field.readOnly ? colourPalette.displayOnlyBackground : colourPalette.background
            border.width: 1
            border.color: field.readOnly ? colourPalette.displayOnlyBackground
                                         : field.isValid ? colourPalette.backgroundDark : "red"
        }
    }
}
