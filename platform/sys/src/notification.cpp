/*
 * Keeps the observers in one mutex-guarded map whose ids grow from 1, so that walking the map
 * gives the order of registration. A post copies the functions under the lock and calls the copies
 * after letting it go, which lets an observer register, remove or post without a deadlock.
 */
#include <platform/notification.h>

#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct NotificationRegistry {
    std::mutex mutex;
    std::map<int, NotificationObserver> observers;
    int nextId = 1;
};

NotificationRegistry& notificationRegistry() {
    static NotificationRegistry registry;
    return registry;
}

} // namespace

int addNotificationObserver(NotificationObserver observer) {
    NotificationRegistry& registry = notificationRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const int id = registry.nextId++;
    registry.observers.emplace(id, std::move(observer));
    return id;
}

void removeNotificationObserver(int id) {
    NotificationRegistry& registry = notificationRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.observers.erase(id);
}

void postNotification(const std::string& name, const NotificationInfo& info) {
    std::vector<NotificationObserver> observers;
    {
        NotificationRegistry& registry = notificationRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (const auto& entry : registry.observers) {
            observers.push_back(entry.second);
        }
    }
    // A removed observer can still be called from a copy taken earlier, so what it refers to must
    // outlive posts under way.
    for (const NotificationObserver& observer : observers) {
        if (observer) {
            observer(name, info);
        }
    }
}

} // namespace platform
