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
    <message>
        <source>OK</source>
        <translation>OK</translation>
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
        <translation>差出人</translation>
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
        <translation>詳細レポートの保存</translation>
    </message>
    <message>
        <source>To</source>
        <translation>宛先</translation>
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
<context>
    <name>VantrelAPI</name>
    <message>
        <source>Unknown System</source>
        <translation>フレーム周波数が不正です</translation>
    </message>
    <message>
        <source>Unknown Resolution</source>
        <translation>画サイズが不正です</translation>
    </message>
</context>
<context>
    <name>VantrelAPIDetailedMsg</name>
    <message>
        <source>File not specified frame rate - Actual: %1% Expected: %2%</source>
        <translation>フレーム周波数が設定された %2% ではなく、%1% でした</translation>
    </message>
    <message>
        <source>File not specified resolution - Actual: %1% Expected: %2%</source>
        <translation>画サイズが設定された %2% ではなく、%1% でした</translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <translation>不明なエラー</translation>
    </message>
    <message>
        <source>unknown status</source>
        <translation>不明な状態</translation>
    </message>
    <message>
        <source>cannot open MXF file for reading: %1%</source>
        <translation>MXF ファイルを読み込み用に開けません: %1%</translation>
    </message>
    <message>
        <source>Failed to determine file format - %1%</source>
        <translation>ファイルフォーマットを判別できませんでした - %1%</translation>
    </message>
    <message>
        <source>Audio channels changed from %1% to %2%. Channel(s) will be added</source>
        <translation>音声チャンネル数が %1% から %2% に変わります。チャンネルが追加されます</translation>
    </message>
    <message>
        <source>Audio channels changed from %1% to %2%. Channel(s) will be removed</source>
        <translation>音声チャンネル数が %1% から %2% に変わります。チャンネルが削除されます</translation>
    </message>
    <message>
        <source>Error reading file - %1%</source>
        <translation>%1% のためファイルの読み込みに失敗しました</translation>
    </message>
    <message>
        <source>Error reading file - Unknown Reason</source>
        <translation>不明な理由によりファイルの読み込みに失敗しました</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>注意</translation>
    </message>
    <message>
        <source>INFO:%1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WARN: %1% %2%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR: %1% %2%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FATAL: %1% %2%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR: %|1$04X| %2% : %3%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OSKO_NOREPAIR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OSKO_REPAIR_NEW</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OSKO_REPAIR_OLD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OSKO_REPAIR_FAIL</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VantrelAPISummaryMsg</name>
    <message>
        <source>Evaluation aborted due to an unexpected problem</source>
        <translation>予期しない問題のため評価を中断しました</translation>
    </message>
    <message>
        <source>Illegal filename</source>
        <translation>ファイル名が不正です</translation>
    </message>
    <message>
        <source>MXF Syntax error</source>
        <translation>MXF の構文エラーです</translation>
    </message>
    <message>
        <source>Syntax error MXF File Header</source>
        <translation>MXF ファイルヘッダーの構文エラーです</translation>
    </message>
    <message>
        <source>Syntax error MXF File Body</source>
        <translation>MXF ファイルボディの構文エラーです</translation>
    </message>
    <message>
        <source>Syntax error MXF File Footer</source>
        <translation>MXF ファイルフッターの構文エラーです</translation>
    </message>
    <message>
        <source>Unsuitable MXF File Structure</source>
        <translation>MXF ファイルの構造が適切ではありません</translation>
    </message>
    <message>
        <source>Problem not specified</source>
        <translation>特定できない問題があります</translation>
    </message>
    <message>
        <source>Unsupported Video, Audio or combination of formats</source>
        <translation>対応していない映像・音声フォーマット、またはその組み合わせです</translation>
    </message>
    <message>
        <source>Problem MXF File Header</source>
        <translation>MXF ファイルヘッダーに問題があります</translation>
    </message>
    <message>
        <source>Illegal item value in MXF Header Metadata</source>
        <translation>MXF ヘッダーメタデータの項目の値が不正です</translation>
    </message>
    <message>
        <source>Problem MXF File Body</source>
        <translation>MXF ファイルボディに問題があります</translation>
    </message>
    <message>
        <source>Problem MXF File Footer</source>
        <translation>MXF ファイルフッターに問題があります</translation>
    </message>
    <message>
        <source>Unsupported Video Format</source>
        <translation>対応していない映像フォーマットです</translation>
    </message>
    <message>
        <source>Unsupported Video Codec</source>
        <translation>対応していない映像コーデックです</translation>
    </message>
    <message>
        <source>Unsupported Audio Format</source>
        <translation>対応していない音声フォーマットです</translation>
    </message>
    <message>
        <source>Inconsistent MXF Header Metadata with Video Data stream</source>
        <translation>MXF ヘッダーメタデータと映像データストリームが一致しません</translation>
    </message>
    <message>
        <source>Inconsistent MXF Header Metadata with Audio Data stream</source>
        <translation>MXF ヘッダーメタデータと音声データストリームが一致しません</translation>
    </message>
    <message>
        <source>Unsupported new format</source>
        <translation>対応していない新しいフォーマットです</translation>
    </message>
    <message>
        <source>Illegal Video Data Stream</source>
        <translation>映像データストリームが不正です</translation>
    </message>
    <message>
        <source>Illegal Audio Data Stream</source>
        <translation>音声データストリームが不正です</translation>
    </message>
    <message>
        <source>Elementary Stream data size disparity</source>
        <translation>エレメンタリーストリームのデータサイズが一致しません</translation>
    </message>
    <message>
        <source>Illegal Real-time Metadata track</source>
        <translation>リアルタイムメタデータトラックが不正です</translation>
    </message>
    <message>
        <source>Illegal in number of Audio channels</source>
        <translation>音声チャンネル数が不正です</translation>
    </message>
    <message>
        <source>Illegal Duration</source>
        <translation>デュレーションが不正です</translation>
    </message>
    <message>
        <source>Illegal Index Table</source>
        <translation>インデックステーブルが不正です</translation>
    </message>
    <message>
        <source>Illegal Embedded XML metadata</source>
        <translation>埋め込み XML メタデータが不正です</translation>
    </message>
    <message>
        <source>Illegal Embedded XML metadata (Footer)</source>
        <translation>埋め込み XML メタデータ (フッター) が不正です</translation>
    </message>
    <message>
        <source>Illegal Timecode</source>
        <translation>タイムコードが不正です</translation>
    </message>
    <message>
        <source>Error in Real-time Metadata track</source>
        <translation>リアルタイムメタデータトラックにエラーがあります</translation>
    </message>
    <message>
        <source>Not selected video format</source>
        <translation>選択された映像方式ではありません</translation>
    </message>
    <message>
        <source>Not selected (%1%) video format</source>
        <translation>選択された映像方式 (%1%) ではありません</translation>
    </message>
    <message>
        <source>Not selected frame rate</source>
        <translation>選択されたフレーム周波数ではありません</translation>
    </message>
    <message>
        <source>Clip with odd number of audio channels on recording media is ignored</source>
        <translation>音声チャンネル数が奇数のクリップは記録メディア上で無視されます</translation>
    </message>
    <message>
        <source>Check Cancelled</source>
        <translation>評価を中止しました</translation>
    </message>
    <message>
        <source>Some of the Real-time Metadata track will be removed during ingest</source>
        <translation>取り込み時にリアルタイムメタデータトラックの一部が削除されます</translation>
    </message>
    <message>
        <source>Audio channels will be removed during ingest</source>
        <translation>取り込み時に音声チャンネルが削除されます</translation>
    </message>
    <message>
        <source>No-signal audio channels will be added during ingest</source>
        <translation>取り込み時に無信号の音声チャンネルが追加されます</translation>
    </message>
    <message>
        <source>Duration modified because of illegal duration</source>
        <translation>デュレーションが不正なため変更しました</translation>
    </message>
    <message>
        <source>Devided because of duration limitation</source>
        <translation>デュレーションの制限により分割しました</translation>
    </message>
    <message>
        <source>Unsupported new format not preserved</source>
        <translation>対応していない新しいフォーマットは保持されません</translation>
    </message>
    <message>
        <source>Embedded XML metadata abandoned because of syntax error</source>
        <translation>構文エラーのため埋め込み XML メタデータを破棄しました</translation>
    </message>
    <message>
        <source>Timecode renumberd because of irregular counting</source>
        <translation>カウントが不規則なためタイムコードを振り直しました</translation>
    </message>
    <message>
        <source>You can playback and/or trascode-copy just from Vexa</source>
        <translation>Vexa に限り、再生とトランスコード・コピーが可能です</translation>
    </message>
    <message>
        <source>Invalid User Options: No system or resolutions specified</source>
        <translation>フォーマット選択が正しくありません</translation>
    </message>
    <message>
        <source>Invalid User Options: No system specified</source>
        <translation>フレーム周波数が選択されていません</translation>
    </message>
    <message>
        <source>Invalid User Options: No resolutions specified</source>
        <translation>画サイズが選択されていません</translation>
    </message>
</context>
</TS>
