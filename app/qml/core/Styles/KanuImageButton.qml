// Button of the Kanu kit drawn from caller-given images for its rest, hover, down and disabled looks.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3

Button {
    id: button

    property string imgSource
    property string imgOverSource
    property string imgDownSource
    property string imgDisabledSource

    implicitWidth: 110
    implicitHeight: 26

    style: ButtonStyle {
        padding { left: 0; right: 0; top: 0; bottom: 0 }

        background: Image {
            source: !button.enabled ? button.imgDisabledSource
                                    : !button.hovered ? button.imgSource
                                                      : button.pressed ? button.imgDownSource : button.imgOverSource
        }

        label: Item {
            Text {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: button.pressed || !button.enabled ? 1 : 0
                text: button.text
                font.family: fixedFont.name
                font.pixelSize: 12
                font.underline: button.activeFocus
                color: button.enabled ? colourPalette.font : colourPalette.fontDisabled
            }
        }
    }
}
