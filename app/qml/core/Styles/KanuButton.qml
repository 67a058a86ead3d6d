// Push button of the Kanu kit: three-part image background, optional icon, optional toggle marks.
import QtQuick 2.8
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import QtGraphicalEffects 1.0

Button {
    id: button

    property int buttonSize: 26
    property bool strong: false
    property bool toggle: false

    readonly property string __family: strong ? "Images/buttonStrongHeight26" : "Images/buttonHeight26"
    readonly property string __state: pressed ? "_down" : hovered ? "_hover" : enabled ? "_rest" : "_disabled"
    readonly property int __shift: pressed || !enabled ? 1 : 0

    implicitWidth: 100
    implicitHeight: buttonSize
    checkable: toggle

    style: ButtonStyle {
        padding { left: 0; right: 0; top: 0; bottom: 0 }

        background: Item {
            Image {
                id: leftCap
                width: 3
                height: parent.height
                source: button.__family + "Left"
                        + (!button.enabled ? "_disabled" : button.pressed ? "_down" : button.hovered ? "_hover" : "_rest")
                        + ".png"
            }
            Image {
                x: 3
                width: parent.width - 6
                height: parent.height
                // The image is uniform along its length: stretched, it shows what tiling would show.
                source: button.__family + "Center" + button.__state + ".png"
            }
            Image {
                x: parent.width - 3
                width: 3
                height: parent.height
                source: button.__family + "Right" + button.__state + ".png"
            }
            Rectangle {
                visible: button.toggle
                x: 3
                y: parent.height - (button.pressed ? 2 : 3)
                width: parent.width - 6
                height: 1
                color: button.checked ? "#28bbff" : "#2d3ea0"
            }
            Rectangle {
                visible: button.toggle
                x: 3
                y: parent.height - (button.pressed ? 1 : 2)
                width: parent.width - 6
                height: 1
                color: button.checked ? "#2116ff" : "#2d387f"
            }
        }

        label: Item {
            Image {
                id: icon
                // Without shader support (software renderer) a disabled icon is dimmed instead.
                readonly property bool shaders: GraphicsInfo.shaderType !== GraphicsInfo.UnknownShadingLanguage
                anchors.centerIn: parent
                anchors.verticalCenterOffset: button.__shift
                width: Math.min(implicitWidth, parent.width)
                height: Math.min(implicitHeight, parent.height)
                fillMode: Image.PreserveAspectFit
                source: button.iconSource
                visible: status === Image.Ready && (button.enabled || !shaders)
                opacity: button.enabled ? 1 : 0.5
            }
            Loader {
                anchors.fill: icon
                active: icon.status === Image.Ready && !button.enabled && icon.shaders
                sourceComponent: BrightnessContrast {
                    source: icon
                    brightness: -0.5
                }
            }
            Rectangle {
                readonly property int outside: icon.width < 15 ? 3 : 1
                visible: icon.status === Image.Ready && button.activeFocus
                x: icon.x - outside
                y: icon.y - outside
                width: icon.width + 2 * outside
                height: icon.height + 2 * outside
                color: "transparent"
                border.width: 1
                border.color: Qt.darker(colourPalette.font, 1.8)
            }
            Text {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: button.__shift
                visible: button.iconSource == "" || button.text !== ""
                text: button.text === "" ? " " : button.text
                font.family: fixedFont.name
                font.pixelSize: 12
                font.underline: button.activeFocus
                color: !button.enabled ? colourPalette.fontDisabled
                                       : button.hovered ? colourPalette.fontHover : colourPalette.font
            }
        }
    }
}
