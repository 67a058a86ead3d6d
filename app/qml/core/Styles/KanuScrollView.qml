// Scroll view of the Kanu kit.
import QtQuick 2.4
import QtQuick.Controls 1.3

ScrollView {
    style: KanuScrollViewStyle {}
}
