// 首选项对话框和界面语言提示。
export default {
  title: "首选项",
  resetDefaults: "恢复默认设置",
  tabs: {
    general: "常规",
    appearance: "外观",
    export: "导出默认值",
    ai: "AI",
    updates: "更新",
  },
  language: {
    label: "语言",
    system: "使用系统语言",
    followingSystem: "正在跟随系统语言（{language}）。",
    overridden: "已替代系统语言（{language}）。",
    resetToSystem: "恢复为系统语言",
    upgradeOffer: {
      body: "Morvantix FCS现已提供{language}版本。",
      switch: "切换到{language}",
      keep: "保留英语",
      hint: "您可以随时在首选项中更改语言。",
    },
  },
  general: {
    maxEvents: "图中默认最大事件数",
    maxEventsHint: "散点图中绘制的最大事件数。",
    histogramBins: "默认直方图分箱数",
    histogramBinsHint: "直方图的分箱数量。",
    autoSave: "自动保存间隔",
    autoSaveHint: "自动保存工作区的频率。设为“关”即停用自动保存。",
    seconds: "{n}秒",
    minutes: "{n}分钟",
  },
  appearance: {
    theme: "主题",
    dark: "深色",
    light: "浅色",
  },
  export: {
    dpi: "默认DPI",
    background: "默认背景",
    transparent: "透明",
    white: "白色",
    black: "黑色",
  },
};
