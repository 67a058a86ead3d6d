// Content of the settings dialog: the accepted frame-rate families, resolution classes and 4K target.
import QtQuick 2.4
import QtQuick.Controls 1.3
import vantrelValidatorLib 1.0
import "Styles"

VNTDialogFrame {
    id: settingsContent

    implicitWidth: 450
    // 300, or more where the face's lines are taller (Japanese faces): the choices with the margins
    // of the column and of the content panel, above the button panel and its margin.
    implicitHeight: Math.max(300, choices.implicitHeight + 4 * 8 + buttonPanel.height + 8)
    width: implicitWidth
    height: implicitHeight

    // A click breaks the control's binding; each box is bound to its key again after writing it,
    // so a change made elsewhere still shows.
    function bindChecked(control, key) {
        control.checked = Qt.binding(function() { return settings[key] })
    }
    function bindFormat(control, format) {
        control.checked = Qt.binding(function() { return settings.format4K === format })
    }
    function chooseFormat(format) {
        settings.format4K = format
        bindFormat(serverFormat, Q4KFormat.KTA)
        bindFormat(deckFormat, Q4KFormat.KTB)
    }

    Column {
        id: choices
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        Text {
            text: qsTr("Frame Rate")
            font.family: fixedFont.name
            font.pixelSize: 14
            color: colourPalette.font
        }
        Repeater {
            model: [
                { key: "system60", label: "60 (59.94i, 29.97p, 59.94p)" },
                { key: "system50", label: "50 (50i, 25p, 50p)" },
                { key: "system24", label: "24 (23.98p, 24p)" }
            ]
            KanuCheckBox {
                id: box
                x: 16
                text: modelData.label
                checked: settings[modelData.key]
                onClicked: {
                    settings[modelData.key] = checked
                    settingsContent.bindChecked(box, modelData.key)
                }
            }
        }

        Text {
            text: qsTr("Format")
            font.family: fixedFont.name
            font.pixelSize: 14
            color: colourPalette.font
        }
        Repeater {
            model: [
                { key: "resolutionSD_HD", label: "SD/HD" },
                { key: "resolution4K", label: "4K" }
            ]
            KanuCheckBox {
                id: box
                x: 16
                text: modelData.label
                checked: settings[modelData.key]
                onClicked: {
                    settings[modelData.key] = checked
                    settingsContent.bindChecked(box, modelData.key)
                }
            }
        }

        ExclusiveGroup { id: formatGroup }
        KanuRadioButton {
            id: serverFormat
            x: 36
            text: "Server (KTA-2200/2300)"
            exclusiveGroup: formatGroup
            enabled: settings.resolution4K
            checked: settings.format4K === Q4KFormat.KTA
            onClicked: settingsContent.chooseFormat(Q4KFormat.KTA)
        }
        KanuRadioButton {
            id: deckFormat
            x: 36
            text: "Deck (KTB-2000)"
            exclusiveGroup: formatGroup
            enabled: settings.resolution4K
            checked: settings.format4K === Q4KFormat.KTB
            onClicked: settingsContent.chooseFormat(Q4KFormat.KTB)
        }
    }

    buttons: KanuButton {
        text: qsTr("OK")
        onClicked: settingsDialog.close()
    }
}
