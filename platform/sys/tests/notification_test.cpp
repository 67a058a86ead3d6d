/*
 * Checks delivery of posted notifications to registered observers, with removal between posts and
 * from inside a callback. The observers write into locals captured by reference, so each has to be
 * removed before its test returns.
 */
#include <platform/notification.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(NotificationCentre, PostReachesRegisteredObserversOnlyInOrder) {
    std::vector<std::string> seen;
    const int first = platform::addNotificationObserver(
        [&seen](const std::string& name, const platform::NotificationInfo& info) {
            seen.push_back("1:" + name + ":" + info.at("ErrorKind"));
        });
    const int second = platform::addNotificationObserver(
        [&seen](const std::string& name, const platform::NotificationInfo&) { seen.push_back("2:" + name); });
    platform::postNotification("N", {{"ErrorKind", "Truncate"}});
    platform::removeNotificationObserver(first);
    // Removing an id that neither registration returned must leave second in place, which the
    // later 2:M entry shows.
    platform::removeNotificationObserver(12345);
    platform::postNotification("M", {});
    platform::removeNotificationObserver(second);
    platform::postNotification("X", {});
    EXPECT_EQ((std::vector<std::string>{"1:N:Truncate", "2:N", "2:M"}), seen);
}

TEST(NotificationCentre, ObserverMayRemoveItselfWhileCalled) {
    int calls = 0;
    int id = 0;
    // Captured by reference because id gets its value only after registration returns; a copy
    // would still hold 0.
    id = platform::addNotificationObserver([&](const std::string&, const platform::NotificationInfo&) {
        ++calls;
        platform::removeNotificationObserver(id);
    });
    platform::postNotification("A", {});
    platform::postNotification("B", {});
    EXPECT_EQ(1, calls);
}
