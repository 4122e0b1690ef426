// 환경설정 창: 일반, 모양, 내보내기 기본값, 언어.
export default {
  title: "환경설정",
  resetDefaults: "기본값으로 복원",
  tabs: {
    general: "일반",
    appearance: "모양",
    export: "내보내기 기본값",
    ai: "AI",
    updates: "업데이트",
  },
  language: {
    label: "언어",
    system: "시스템 언어 사용",
    followingSystem: "시스템 언어({language})를 따르고 있습니다.",
    overridden: "시스템 언어({language}) 대신 사용 중입니다.",
    resetToSystem: "시스템 언어로 되돌리기",
    upgradeOffer: {
      body: "이제 Morvantix FCS를 {language}로 사용할 수 있습니다.",
      switch: "{language}로 전환",
      keep: "영어 유지",
      hint: "언어는 환경설정에서 언제든지 바꿀 수 있습니다.",
    },
  },
  general: {
    maxEvents: "플롯의 기본 최대 이벤트 수",
    maxEventsHint: "산점도에 그리는 최대 이벤트 수입니다.",
    histogramBins: "히스토그램 기본 구간 수",
    histogramBinsHint: "히스토그램 플롯의 구간(bin) 수입니다.",
    autoSave: "자동 저장 간격",
    autoSaveHint: "작업 공간을 자동 저장하는 주기입니다. 끄려면 ‘꺼짐’으로 설정하세요.",
    seconds: "{n}초",
    minutes: "{n}분",
  },
  appearance: {
    theme: "테마",
    dark: "어둡게",
    light: "밝게",
  },
  export: {
    dpi: "기본 DPI",
    background: "기본 배경",
    transparent: "투명",
    white: "흰색",
    black: "검은색",
  },
};
