// 업데이트: 다운로드 상태, 업데이트 대화 상자, 업데이트 설정.
export default {
  downloading: {
    title: "{version} 다운로드 중",
    progressUnknown: "다운로드 중… — 계속 작업할 수 있습니다.",
    progress: "{percent}% — 계속 작업할 수 있습니다.",
  },
  upToDate: { title: "최신 버전입니다", body: "사용할 수 있는 새 버전이 없습니다." },
  failed: {
    check: "업데이트를 확인할 수 없습니다",
    download: "업데이트를 다운로드할 수 없습니다",
    install: "업데이트를 설치할 수 없습니다",
    noSourceHint: "이 빌드에는 업데이트 소스가 설정되어 있지 않아 업데이트를 확인할 수 없습니다. 새 버전은 이 버전을 설치한 곳에서 받으세요.",
    serverHint: "업데이트 서버에 연결했지만 응답을 사용할 수 없습니다. 나중에 다시 시도하세요.",
    offlineHint: "인터넷에 연결되지 않은 컴퓨터에서는 예상되는 동작입니다.",
    installHint: "아무것도 변경되지 않았습니다. ‘업데이트 확인’에서 다시 시도할 수 있습니다.",
  },
  installing: { title: "{version} 설치 중", body: "설치 프로그램이 끝나면 Morvantix FCS가 종료되었다가 다시 시작됩니다." },
  ready: {
    title: "버전 {version}을(를) 설치할 준비가 되었습니다",
    body: "다운로드와 검증을 마쳤으며, 아직 아무것도 설치하지 않았습니다. 설치하면 Morvantix FCS가 종료되었다가 다시 시작됩니다 — 그 전에 저장하지 않은 작업을 저장할지 묻습니다.",
  },
  available: {
    title: "버전 {version}을(를) 사용할 수 있습니다",
    body: "업데이트는 Morvantix가 서명했으며 설치 전에 검증됩니다. 다운로드는 백그라운드에서 진행되며, 설치 시점은 사용자가 정합니다.",
  },
  actions: { close: "닫기", later: "나중에", installAndRestart: "설치 후 다시 시작", notNow: "지금 안 함", download: "다운로드" },
  settings: {
    title: "업데이트",
    autoCheck: "시작할 때 자동으로 업데이트 확인",
    note: "업데이트는 묻지 않고 설치되지 않으며, 사용자가 선택한 다시 시작 없이 적용되지도 않습니다.",
    checkNow: "업데이트 확인",
    checking: "확인 중…",
  },
};
