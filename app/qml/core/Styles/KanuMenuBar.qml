// Menu bar of the Kanu kit and the style of its menus.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3

MenuBar {
    style: MenuBarStyle {
        // Always the styled bar, also where the desktop offers a global menu.
        __isNative: false

        font.family: fixedFont.name
        font.pointSize: 9

        background: Rectangle {
            implicitHeight: 26
            color: colourPalette.menuBarBackground

            Rectangle {
                x: 4
                y: parent.height - 2
                width: parent.width - 8
                height: 2
                color: colourPalette.menuBarShadow
            }
        }

        itemDelegate: Item {
            implicitWidth: label.implicitWidth + 10
            implicitHeight: 26

            Rectangle {
                anchors.fill: parent
                anchors.bottomMargin: 2
                color: styleData.open ? colourPalette.menuBarHovered : colourPalette.menuBarBackground
            }
            Text {
                id: label
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -1
                text: formatMnemonic(styleData.text, styleData.underlineMnemonic)
                font.family: fixedFont.name
                font.pointSize: 9
                color: !styleData.enabled ? colourPalette.fontDisabled
                                          : styleData.open || styleData.selected ? colourPalette.fontHover : colourPalette.font
            }
        }

        menuStyle: MenuStyle {
            font.family: fixedFont.name
            font.pointSize: 9

            // 2 for the frame's border plus 5 of space above the first and below the last item.
            padding { top: 7; bottom: 7; left: 2; right: 2 }
            __maxPopupHeight: 600
            __leftLabelMargin: 18
            __rightLabelMargin: 18
            __labelColor: colourPalette.font
            __selectedLabelColor: colourPalette.fontHover
            __disabledLabelColor: colourPalette.fontDisabled

            frame: Rectangle {
                color: colourPalette.panelBackground
                border.width: 2
                border.color: "black"
            }

            itemDelegate.background: Rectangle {
                color: styleData.selected && styleData.enabled ? colourPalette.menuBarItemHover : colourPalette.menuBarBackground
            }

            itemDelegate.label: Text {
                text: formatMnemonic(styleData.text, styleData.underlineMnemonic)
                font.family: fixedFont.name
                font.pointSize: 9
                color: __currentTextColor
            }

            // The 20 by 20 check-mark area starts 4 from the edge: a 12-pixel mark ends clear of the label at 18.
            itemDelegate.checkmarkIndicator: Item {
                implicitWidth: 20
                implicitHeight: 20
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    smooth: true
                    source: "Images/" + (styleData.exclusive ? (styleData.checked ? "radioButtonChecked" : "radioButtonUnchecked")
                                                             : (styleData.checked ? "checkboxSelected" : "checkboxDeselected"))
                            + (styleData.enabled ? "_rest.png" : "_disabled.png")
                }
            }

            separator: Item {
                implicitHeight: 9
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: colourPalette.menuBarSeparator
                }
            }
        }
    }
}
