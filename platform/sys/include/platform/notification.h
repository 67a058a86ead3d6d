// A process-local notification centre: a poster names a notification and hands it a dictionary of
// strings; every observer registered at that moment is called synchronously on the poster's thread.
// Nothing leaves the process.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace platform {

typedef std::map<std::string, std::string> NotificationInfo;
typedef std::function<void(const std::string& name, const NotificationInfo& info)> NotificationObserver;

// Registers observer; the result identifies it for removeNotificationObserver (never 0).
int addNotificationObserver(NotificationObserver observer);
// An unknown id changes nothing.
void removeNotificationObserver(int id);
// Calls the observers in the order of registration. An observer may add or remove observers; the
// change applies from the next post.
void postNotification(const std::string& name, const NotificationInfo& info);

} // namespace platform
