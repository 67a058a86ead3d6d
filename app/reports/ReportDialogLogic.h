// What the report dialog does with an accepted destination: the ticked rows of the active list go
// to the report generator, which saves the report.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>

class CheckListModel;
class CheckListModelItem;
class ReportGenerator;

namespace reportdialog {

// The dialog's four fields, as its settings hold them.
struct ReportTexts {
    QString number;
    QString from;
    QString to;
    QString notes;
};

// Fetches the stored detailed logs of the list's ticked rows that were never loaded (the history
// list); empty for the check list, whose rows hold their logs.
using StoredLogLoader = std::function<void(CheckListModel&)>;

// The row's messages in order as maps with "status" and "messageText".
[[nodiscard]] QVariantList reportMessages(const CheckListModelItem& row);

// openReport with the texts, the loader, addFile for every ticked row in the list's own order,
// then saveReport; false as soon as one of them gives false.
[[nodiscard]] bool generateReport(ReportGenerator& generator, CheckListModel& list, const ReportTexts& texts,
                                  const QUrl& reportUrl, bool detailedReports,
                                  const StoredLogLoader& loadStoredLogs = {});

} // namespace reportdialog
