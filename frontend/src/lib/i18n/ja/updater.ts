// アップデート：ダウンロードの状況、アップデートのダイアログ、アップデートの設定。
export default {
  downloading: {
    title: "{version}をダウンロード中",
    progressUnknown: "ダウンロード中… — 作業を続けられます。",
    progress: "{percent}% — 作業を続けられます。",
  },
  upToDate: { title: "最新の状態です", body: "新しいバージョンはありません。" },
  failed: {
    check: "アップデートを確認できませんでした",
    download: "アップデートをダウンロードできませんでした",
    install: "アップデートをインストールできませんでした",
    offlineHint: "インターネットに接続していないコンピューターでは想定どおりの動作です。",
    installHint: "何も変更されていません。「アップデートを確認」からもう一度試してください。",
  },
  installing: { title: "{version}をインストール中", body: "インストーラーが完了すると、Morvantix FCSは終了して再起動します。" },
  ready: {
    title: "バージョン{version}をインストールする準備ができました",
    body: "ダウンロードと検証が完了しました。まだ何もインストールされていません。インストールするとMorvantix FCSが終了して再起動します — その前に未保存の作業を保存するか確認します。",
  },
  available: {
    title: "バージョン{version}を利用できます",
    body: "アップデートはMorvantixによって署名されており、インストール前に検証されます。ダウンロードはバックグラウンドで行われ、インストールのタイミングはユーザーが選べます。",
  },
  actions: { close: "閉じる", later: "後で", installAndRestart: "インストールして再起動", notNow: "今はしない", download: "ダウンロード" },
  settings: {
    title: "アップデート",
    autoCheck: "起動時にアップデートを自動的に確認",
    note: "アップデートが確認なしにインストールされることはなく、ユーザーが選んだ再起動なしに適用されることもありません。",
    checkNow: "アップデートを確認",
    checking: "確認中…",
  },
};
