// 更新：下载状态、更新对话框和更新设置。
export default {
  downloading: {
    title: "正在下载{version}",
    progressUnknown: "正在下载… — 您可以继续工作。",
    progress: "{percent}% — 您可以继续工作。",
  },
  upToDate: { title: "已是最新版本", body: "没有可用的新版本。" },
  failed: {
    check: "无法检查更新",
    download: "无法下载更新",
    install: "无法安装更新",
    noSourceHint: "此版本未配置更新源，因此无法检查更新。请从安装此版本的来源获取新版本。",
    serverHint: "已连接到更新服务器，但其响应无法使用。请稍后重试。",
    offlineHint: "在未连接互联网的计算机上，这属于正常情况。",
    installHint: "未做任何更改。请通过“检查更新”重试。",
  },
  installing: { title: "正在安装{version}", body: "安装程序完成后，Morvantix FCS将关闭并重新启动。" },
  ready: {
    title: "版本{version}已可安装",
    body: "已下载并验证，尚未安装任何内容。安装会关闭并重新启动Morvantix FCS — 在此之前会询问您是否保存未保存的工作。",
  },
  available: {
    title: "版本{version}现已推出",
    body: "更新由Morvantix签名，并在安装前进行验证。下载在后台进行，由您决定何时安装。",
  },
  actions: { close: "关闭", later: "稍后", installAndRestart: "安装并重新启动", notNow: "暂不", download: "下载" },
  settings: {
    title: "更新",
    autoCheck: "启动时自动检查更新",
    note: "更新绝不会未经您确认就安装，也不会在您选择重新启动之前生效。",
    checkNow: "检查更新",
    checking: "正在检查…",
  },
};
