// Radio button of the Kanu kit.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3

RadioButton {
    id: radioButton

    style: RadioButtonStyle {
        spacing: radioButton.text === "" ? 0 : 6

        indicator: Image {
            source: "Images/" + (radioButton.checked ? "radioButtonChecked" : "radioButtonUnchecked")
                    + (radioButton.hovered ? "_hover" : radioButton.pressed ? "_pressed" : !radioButton.enabled ? "_disabled" : "_rest")
                    + ".png"
        }

        label: Text {
            text: radioButton.text
            font.family: fixedFont.name
            font.pixelSize: 12
            font.underline: radioButton.activeFocus
            color: radioButton.enabled ? colourPalette.font : Qt.darker(colourPalette.font, 1.7)
        }
    }
}
