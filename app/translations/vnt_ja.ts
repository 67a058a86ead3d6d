<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>DatePicker</name>
    <message>
        <source>Invalid date</source>
        <translation>無効な日付です</translation>
    </message>
    <message>
        <source>Please enter a date in format %1</source>
        <translation>%1 の形式で日付を入力してください</translation>
    </message>
</context>
<context>
    <name>ReportGenerator</name>
    <message>
        <source>Aborted</source>
        <translation>解析不能</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>コメント</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>MXF file evaluation report</source>
        <translation> MXF ファイル 評価レポート </translation>
    </message>
    <message>
        <source>Number</source>
        <translation>番号</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>評価結果</translation>
    </message>
    <message>
        <source>Tamo Dravik/Zorv Vantrel</source>
        <translation>Tamo Dravik/Zorv Vantrel 評価ツール</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>不明</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>注意</translation>
    </message>
</context>
<context>
    <name>VNTCheckListTableView</name>
    <message numerus="yes">
        <source> (%n messages)</source>
        <translation>
            <numerusform> (%n メッセージ)</numerusform>
        </translation>
    </message>
    <message>
        <source>Check Date</source>
        <translation>評価日時</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>メッセージ</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>更新日時</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>パス</translation>
    </message>
    <message>
        <source>Progress: </source>
        <translation>進捗: </translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
</context>
<context>
    <name>VNTCheckTool</name>
    <message>
        <source>About</source>
        <translation>製品情報</translation>
    </message>
    <message>
        <source>Are you sure you want to stop checking?</source>
        <translation>評価を中止してもよろしいですか？</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Dravik/Zorv Vantrel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Finding Files</source>
        <translation>ファイルを検索中</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>ヘルプ</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>レポート出力</translation>
    </message>
    <message>
        <source>Searching %1</source>
        <translation>%1 を検索中</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>判定条件設定</translation>
    </message>
    <message>
        <source>Start check</source>
        <translation>評価実行</translation>
    </message>
    <message>
        <source>Stop Checking?</source>
        <translation>評価を中止しますか？</translation>
    </message>
    <message>
        <source>Stop check</source>
        <translation>評価中止</translation>
    </message>
    <message>
        <source>Version Information</source>
        <translation>バージョン情報</translation>
    </message>
</context>
<context>
    <name>VNTDetailsPanel</name>
    <message>
        <source>Details</source>
        <translation>詳細</translation>
    </message>
</context>
<context>
    <name>VNTMXFCheckLog</name>
    <message>
        <source>Choose the search end date</source>
        <translation>検索終了日を選択してください</translation>
    </message>
    <message>
        <source>Choose the search start date</source>
        <translation>検索開始日を選択してください</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Invalid date range</source>
        <translation>日付の範囲が正しくありません</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>レポート出力</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>Start date must be before end date!</source>
        <translation>開始日は終了日より前の日付にしてください</translation>
    </message>
</context>
<context>
    <name>VNTMXFFileCheck</name>
    <message>
        <source>Add files</source>
        <translation>ファイル追加</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>評価</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Format: %1</source>
        <translation>フォーマット: %1</translation>
    </message>
    <message>
        <source>Frame Rate: %1</source>
        <translation>フレーム周波数: %1</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>レポート出力</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>中止</translation>
    </message>
    <message>
        <source>none</source>
        <translation>要設定</translation>
    </message>
</context>
<context>
    <name>VNTMessageDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>VNTProgressDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>VNTReportDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Check result (.pdf) and detailed reports (.txt) have been saved to:
%1</source>
        <translation>評価結果 (.pdf) と詳細レポート (.txt) を保存しました:
%1</translation>
    </message>
    <message>
        <source>Error saving report</source>
        <translation>レポート保存エラー</translation>
    </message>
    <message>
        <source>Error saving report file, please try again</source>
        <translation>レポートファイルを保存できませんでした。もう一度お試しください</translation>
    </message>
    <message>
        <source>From</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Include detailed reports</source>
        <translation>詳細レポートを含める</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>備考</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>番号</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Please enter report destination</source>
        <translation>レポートの保存先を入力してください</translation>
    </message>
    <message>
        <source>Report files(*.pdf)</source>
        <translation>レポートファイル(*.pdf)</translation>
    </message>
    <message>
        <source>Report files(*.zip)</source>
        <translation>レポートファイル(*.zip)</translation>
    </message>
    <message>
        <source>Saving detailed report</source>
        <translation>詳細レポートを保存中</translation>
    </message>
    <message>
        <source>To</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>undefined</source>
        <translation>未定義</translation>
    </message>
</context>
<context>
    <name>VNTSettingsDialog</name>
    <message>
        <source>Format</source>
        <translation>フォーマット</translation>
    </message>
    <message>
        <source>Frame Rate</source>
        <translation>フレーム周波数</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VNTTabPanel</name>
    <message>
        <source>File Check</source>
        <translation>評価</translation>
    </message>
    <message>
        <source>History</source>
        <translation>履歴</translation>
    </message>
</context>
</TS>
