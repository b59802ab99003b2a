// The words of backups and restores in the window: the status bar after the
// day's backup and after a restore, the page that lists the backups, and
// what the damaged-database page offers. Part of the catalogue of
// texts/texts.h, kept apart as one subject.
#pragma once

#include "texts/texts.h"

namespace kelvanis {

// ---- The day's backup, in the status bar ----

inline constexpr char kBackupSkippedStatus[] =
    N_("今日のバックアップは作りませんでした：ディスクの空きが 10% を切るためです（{message}）");
inline constexpr char kBackupCheckFailedStatus[] =
    N_("今日のバックアップが検査に通りませんでした。データベースが壊れているかもしれません。"
       "ヘルプの「バックアップから戻す」で以前の時点に戻せます（{message}）");
inline constexpr char kBackupFailedStatus[] =
    N_("今日のバックアップを作れませんでした。以前のバックアップは残っています（{message}）");

// ---- A restore, in the status bar ----

inline constexpr char kRestoredStatus[] =
    N_("{date} のバックアップ（{count} 件）に戻しました。それより後の変更は含まれません。"
       "元のファイルは {aside} として残してあります");
inline constexpr char kRestoredNothingAsideStatus[] =
    N_("{date} のバックアップ（{count} 件）に戻しました");
inline constexpr char kRestoreFailedStatus[] =
    N_("バックアップに戻せませんでした。コレクションは元のままです（{message}）");
inline constexpr char kRestoreRefusedStatus[] =
    N_("このバックアップは一覧にありません。コレクションは元のままです");

// ---- The page of backups ----

inline constexpr char kBackupsHeading[] = N_("バックアップから戻す");
inline constexpr char kBackupsIntro[] =
    N_("「この時点に戻す」を押すと、コレクションをその時点の内容に戻します。"
       "それより後の変更は含まれません。今のファイルは消さずに、"
       "kelvanis.db.before-restore-（日時）として残します。");
inline constexpr char kBackupsNone[] = N_("バックアップはまだありません。");
inline constexpr char kBackupsWhere[] =
    N_("バックアップはコレクションと同じディスクの {folder} にあります。"
       "ディスクの故障に備えて、ときどき別のディスクへコピーしてください。");
inline constexpr char kBackupDateColumn[] = N_("日時");
inline constexpr char kBackupEntriesColumn[] = N_("件数");
inline constexpr char kBackupReasonColumn[] = N_("作ったとき");
inline constexpr char kEntriesCount[] = N_("{count} 件");
inline constexpr char kUnreadableBackup[] = N_("読めません");
inline constexpr char kReasonDaily[] = N_("毎日の自動バックアップ");
inline constexpr char kReasonImport[] = N_("インポートの前");
inline constexpr char kReasonDelete[] = N_("まとめて削除する前");
inline constexpr char kReasonRestore[] = N_("バックアップから戻す前");
inline constexpr char kReasonCommand[] = N_("kelvanis-db backup");
inline constexpr char kReasonOther[] = N_("手で置かれたファイル");
inline constexpr char kRestoreButton[] = N_("この時点に戻す");
inline constexpr char kRestoreAskHeading[] = N_("この時点に戻しますか？");
inline constexpr char kRestoreAskText[] =
    N_("今のコレクション（{current} 件）を、{date} のバックアップ（{count} 件）に置き換えます。"
       "{date} より後の変更は含まれません。今のファイルは消さずに残します。");
inline constexpr char kRestoreAskDamagedText[] =
    N_("今のコレクションは読めないため、{date} のバックアップ（{count} 件）に置き換えます。"
       "{date} より後の変更は含まれません。読めないファイルは消さずに、"
       "kelvanis.db.damaged-（日時）として残します。");
inline constexpr char kRestoreCancel[] = N_("やめる");
inline constexpr char kNoSuchBackup[] = N_("このバックアップはもうありません。");

// ---- The damaged-database page ----

inline constexpr char kBackupsOfferHeading[] = N_("バックアップから戻す");
inline constexpr char kBackupsOfferText[] =
    N_("壊れたファイルは消さずに kelvanis.db.damaged-（日時）として残し、"
       "選んだ時点のバックアップをコレクションにします。");
inline constexpr char kSalvageAdvice[] =
    N_("バックアップがないか古すぎるときは、まだ読める項目を新しいファイルへ救い出せます："
       "kelvanis-db salvage '{path}' -o saved.db（何を救えて何を救えなかったかを表示します）。");

}  // namespace kelvanis
