// The report dialog's report of the ticked rows.
#include "reports/ReportDialogLogic.h"

#include <QVariantMap>

#include "models/CheckListModel.h"
#include "models/CheckListModelItem.h"
#include "models/MessagesListModel.h"
#include "reports/ReportGenerator.h"

namespace reportdialog {

// Turns the ticked rows of a list into a saved report: generateReport opens the report, adds one
// file per ticked row and saves, while reportMessages packs a row's messages into the maps that
// addFile takes. A row without a message list gives an empty list.
QVariantList reportMessages(const CheckListModelItem& row)
{
    QVariantList messages;
    const MessagesListModel* list = row.getMessages();
    if (!list)
        return messages;
    for (int i = 0; i < list->getCount(); ++i) {
        const CheckMessage* message = list->get(i);
        messages.append(QVariantMap{{QStringLiteral("status"), static_cast<int>(message->getStatus())},
                                    {QStringLiteral("messageText"), message->getMessageText()}});
    }
    return messages;
}

bool generateReport(ReportGenerator& generator, CheckListModel& list, const ReportTexts& texts,
                    const QUrl& reportUrl, bool detailedReports, const StoredLogLoader& loadStoredLogs)
{
    // Comes first because it clears the rows of the previous report.
    if (!generator.openReport(reportUrl, texts.number, texts.from, texts.to, texts.notes, detailedReports))
        return false;
    // Has to run before the loop, since addFile stores each row's log as it is at that moment. An
    // empty loader is skipped, as calling it would throw.
    if (loadStoredLogs)
        loadStoredLogs(list);
    for (int row = 0; row < list.getCount(); ++row) {
        const CheckListModelItem* item = list.get(row);
        if (!item->getSelected())
            continue;
        // Row states outside 0..4 (never checked, queued) print as "Unknown".
        const auto status = static_cast<tamo::vantrel::CheckResult::Enum>(item->getResultStatus());
        if (!generator.addFile(item->getFileName(), item->getReelName(), static_cast<qint64>(item->getSize()),
                               item->getDate(), item->getCheckDate(), status, reportMessages(*item),
                               item->getDetailedMessages()))
            return false;
    }
    // Also reached when no row is ticked; the report then has no files.
    return generator.saveReport();
}

} // namespace reportdialog
