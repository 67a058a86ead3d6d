// Check box of the Kanu kit; hoverOverride lets a table cell show the hover look of its whole row.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3

CheckBox {
    id: checkBox

    // null: the control's own hover state; true or false: forced.
    property var hoverOverride: null

    readonly property bool __hover: hoverOverride === null || hoverOverride === undefined ? hovered : hoverOverride

    style: CheckBoxStyle {
        spacing: checkBox.text === "" ? 0 : 6

        indicator: Image {
            source: "Images/" + (checkBox.checked ? "checkboxSelected" : "checkboxDeselected")
                    + (checkBox.__hover ? "_hover" : checkBox.pressed ? "_pressed" : !checkBox.enabled ? "_disabled" : "_rest")
                    + ".png"
        }

        label: Text {
            text: checkBox.text
            font.family: fixedFont.name
            font.pixelSize: 12
            font.underline: checkBox.activeFocus
            color: checkBox.enabled ? colourPalette.font : colourPalette.fontDisabled
        }
    }
}
