// 環境設定ダイアログと表示言語の案内。
export default {
  title: "環境設定",
  resetDefaults: "初期設定に戻す",
  tabs: {
    general: "一般",
    appearance: "外観",
    export: "エクスポートの既定値",
    ai: "AI",
    updates: "アップデート",
  },
  language: {
    label: "言語",
    system: "システムの言語を使用",
    followingSystem: "システムの言語（{language}）に従っています。",
    overridden: "システムの言語（{language}）の代わりに使用しています。",
    resetToSystem: "システムの言語に戻す",
    upgradeOffer: {
      body: "Morvantix FCSが{language}で使えるようになりました。",
      switch: "{language}に切り替える",
      keep: "英語のまま使う",
      hint: "言語は環境設定でいつでも変更できます。",
    },
  },
  general: {
    maxEvents: "プロットの既定の最大イベント数",
    maxEventsHint: "散布図に描画するイベントの最大数です。",
    histogramBins: "ヒストグラムの既定のビン数",
    histogramBinsHint: "ヒストグラムのビンの数です。",
    autoSave: "自動保存の間隔",
    autoSaveHint: "ワークスペースを自動保存する間隔です。「オフ」にすると自動保存しません。",
    seconds: "{n}秒",
    minutes: "{n}分",
  },
  appearance: {
    theme: "テーマ",
    dark: "ダーク",
    light: "ライト",
  },
  export: {
    dpi: "既定のDPI",
    background: "既定の背景",
    transparent: "透明",
    white: "白",
    black: "黒",
  },
};
