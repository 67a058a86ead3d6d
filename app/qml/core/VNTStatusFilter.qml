// One result filter of a tab's tool bar: a tick box followed by the icon of the result it shows.
import QtQuick 2.4
import "Styles"

Item {
    property alias checked: filterBox.checked
    property alias iconSource: filterIcon.source

    width: 30
    height: 25

    KanuCheckBox {
        id: filterBox
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        checked: true
    }

    Image {
        id: filterIcon
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        sourceSize.width: 18
        sourceSize.height: 18
    }
}
