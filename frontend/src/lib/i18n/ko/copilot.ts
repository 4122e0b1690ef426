// Copilot: 모드, 머리글, 게이팅 모델 실행, 빈 화면과 질문 예시, 입력란, 실험 정보, 도구 카드,
// 제안된 단계, 대화 내보내기, 코어에서 오는 AI 메시지.
export default {
  modes: {
    copilot: "Copilot",
    tutor: "튜터",
    tutorTip: "읽기 전용: 사용자의 데이터로 설명하며, 게이트는 바꾸지 않습니다",
  },
  header: {
    gatingModel: "게이팅 모델",
    gatingModelRunning: "게이팅 모델… {seconds}초",
    runGatingModel: "Morvantix 게이팅 모델 실행",
    runGatingModelEta: "Morvantix 게이팅 모델 실행 — 이 컴퓨터의 CPU로 {estimate}",
    exportConversation: "대화 내보내기…",
    clearChat: "채팅 지우기",
    settings: "AI 설정",
    close: "닫기",
  },
  estimate: {
    minutes: "약 {count}분",
    aboutAMinute: "약 1분",
    estimated: "{estimate}(추정)",
  },
  gx4: {
    runningTitle: "Morvantix 게이팅 모델 — 실행 중",
    planRunningTitle: "Morvantix 게이팅 모델 — 이 요청을 위해 실행 중",
    elapsed: "{seconds}초 경과",
    elapsedEta: "{seconds}초 경과 · 이 컴퓨터에서 {estimate}",
    elapsedOverran: "{seconds}초 경과 · 추정보다 오래 걸리고 있습니다 — 계속 처리 중",
    runsLocally: "이 컴퓨터의 CPU에서 실행 중 — 게이팅 모델은 GPU를 쓰지 않습니다. API 키도 언어 모델도 필요 없으며, 아무것도 업로드하지 않습니다.",
    offer: "먼저 이 파일에 {model}을 실행할 수 있습니다 — 전체 게이트 계층을 제안하고, 도울 수 없는 부분은 그렇다고 알려 줍니다.",
    modelName: "Morvantix 게이팅 모델",
    takes: "이 컴퓨터의 CPU로 {estimate} 걸립니다 — 게이팅 모델은 GPU를 쓰지 않습니다. API 키나 언어 모델이 필요 없습니다.",
    runIt: "실행",
    notNow: "나중에",
  },
  empty: {
    tutorTitle: "유세포 분석 튜터",
    copilotTitle: "Morvantix AI Copilot",
    tutorWithFile: "{file}의 데이터를 예로 들어 유세포 분석 개념을 배워 보세요.",
    copilotWithFile: "{file}을(를) 분석하고 있습니다. 데이터, 게이팅 전략, 문제 해결에 대해 물어보세요.",
    tutorNoFile: "유세포 분석의 어떤 개념이든 설명해 드립니다. 단계별로 차근차근 알려 드릴게요.",
    copilotNoFile: "유세포 분석에 대해 묻거나, 게이팅 전략에 도움을 받거나, 분석 문제를 해결해 보세요.",
    configure: "시작하려면 AI 공급자를 설정하세요",
    tryAsking: "이렇게 물어보세요:",
  },
  errors: {
    notConfigured: "AI 공급자가 설정되지 않았습니다. 설정 아이콘을 클릭해 공급자를 설정하세요.",
    ollamaMissingUseBuiltin: "Ollama가 설치되어 있지 않습니다. 내장 엔진용으로 {model}을(를) 다운로드해 두셨습니다 — 대신 이 모델을 사용할까요?",
    useBuiltinModel: "{model} 사용",
    ollamaMissingNoBuiltin:
      "Ollama가 설치되어 있지 않습니다. {site}에서 다운로드해 설치한 다음 다시 시도하세요 — 또는 AI 설정 → 로컬 LLM에서 내장 모델을 다운로드하세요(추가 소프트웨어 필요 없음).",
    openLocalLlm: "AI 설정 열기",
    builtinModelApplied: "이제 내장 엔진에서 {model}을(를) 사용합니다. 메시지를 다시 보내세요.",
    runOnCpu: "당분간 CPU에서 실행",
    cpuFallbackAccepted:
      "앱을 닫을 때까지 언어 모델은 CPU에서 실행됩니다 — 느리고 GPU는 쓰이지 않습니다. 메시지를 다시 보내세요. GPU를 쓰려면 AI 설정에서 엔진을 복구하세요.",
  },
  messages: {
    copy: "복사",
    assistantMark: "AI",
    thinking: "생각하는 중…",
    analyzing: "분석하는 중…",
    loadingModel:
      "로컬 모델을 불러오는 중 — 지금까지 {seconds}초. 다시 시작한 뒤 처음 실행할 때는 모델 전체를 디스크에서 읽으므로, 느린 디스크에서는 몇 분이 걸릴 수 있습니다.",
  },
  input: {
    placeholder: "유세포 분석 데이터에 대해 물어보세요…",
    placeholderNoProvider: "먼저 설정에서 공급자를 설정하세요",
    send: "보내기",
    context: "컨텍스트: {file}",
    gateCount: { other: "게이트 {count}개" },
  },
  context: {
    title: "실험 정보",
    experimentType: "실험 유형",
    sampleType: "샘플 유형",
    species: "종",
    researchQuestion: "연구 질문",
    optional: "(선택 사항)",
    placeholder: "무엇을 알아내려고 하시나요?",
    select: "-- 선택 --",
    clearAll: "모두 지우기",
    experimentTypes: {
      immunophenotyping: "면역표현형 분석",
      cellCycle: "세포 주기",
      apoptosis: "세포자멸사",
      proliferation: "증식",
      ics: "세포 내 사이토카인 염색",
      receptorOccupancy: "수용체 점유율",
      rareEvent: "희귀 이벤트 검출",
      other: "기타",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "전혈",
      boneMarrow: "골수",
      spleen: "비장",
      lymphNode: "림프절",
      tumor: "종양",
      cellLine: "세포주",
      other: "기타",
    },
    speciesOptions: {
      human: "사람",
      mouse: "마우스",
      rat: "랫드",
      nhp: "비인간 영장류",
      other: "기타",
    },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "유세포 분석이란 무엇이고 어떻게 작동하나요?",
      scatterVsFluorescence: "산란광과 형광의 차이를 설명해 주세요",
      panelDesign: "좋은 항체 패널은 어떻게 설계하나요?",
    },
    tutorNoGates: {
      walkThrough: "이 데이터를 게이팅하는 방법을 단계별로 알려 주세요",
      parameters: "제 파일에는 어떤 파라미터가 있고 각각 무엇을 측정하나요?",
      compensation: "보정이 제 데이터에 무엇을 하는지 설명해 주세요",
    },
    tutorWithGates: {
      populations: "제가 찾은 세포 집단에 대해 알려 주세요",
      percentages: "제 게이트 백분율이 왜 이렇게 나오나요?",
      improve: "게이팅 전략을 어떻게 개선할 수 있을까요?",
    },
    copilotNoFile: {
      experimentTypes: "어떤 종류의 유세포 분석 실험을 분석할 수 있나요?",
      getStarted: "Morvantix는 어떻게 시작하나요?",
      compensation: "유세포 분석의 보정을 설명해 주세요",
    },
    suggestStrategy: "{file}에 맞는 게이팅 전략을 제안해 주세요",
    identifyPopulations: "주요 세포 집단을 찾도록 도와주세요",
    transforms: "형광 채널에는 어떤 변환을 써야 하나요?",
    summarize: "게이팅한 세포 집단의 통계를 요약해 주세요",
    expectedRanges: "제 게이트 백분율이 예상 범위 안에 있나요?",
    omip: "제 마커에 맞는 OMIP 패널은 무엇인가요?",
    showParameters: "{file}에서 사용할 수 있는 파라미터를 보여 주세요",
  },
  toolCard: {
    refused: "거부됨",
    notRun: "실행 안 됨",
    failed: "실패",
    args: "인수:",
    result: "결과:",
    tools: {
      list_parameters: "파라미터 목록",
      get_sample_metadata: "메타데이터 가져오기",
      get_statistics: "통계 가져오기",
      create_gate: "게이트 만들기",
      evaluate_gate: "게이트 평가",
      list_gates: "게이트 목록",
      set_plot_parameters: "플롯 축 설정",
      set_transform: "변환 설정",
      suggest_gating_strategy: "전략 제안",
      analyze_distributions: "분포 분석",
      name_populations: "세포 집단 이름 붙이기",
      toggle_compensation: "보정 전환",
      delete_gate: "게이트 삭제",
      rename_gate: "게이트 이름 바꾸기",
      run_auto_gate: "자동 게이팅 실행",
      predict_populations: "게이팅 모델(GX-4) 실행",
      apply_model_gates: "모델 게이트 적용",
      propose_singlet_gate: "단일 세포 게이트 계산",
      propose_scatter_gate: "산란광 게이트 계산",
      find_threshold: "임계값 찾기",
      run_statistical_test: "통계 검정 실행",
      get_compensation_matrix: "보정 행렬 가져오기",
      build_figure: "그림 만들기",
      export_figure: "그림 내보내기",
    },
  },
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Morvantix가 이 파일의 데이터에서 나눈 게이트입니다({method}, 신뢰도 {confidence}), {parent}에서 측정. 잠정적인 게이트입니다 — 플롯에서 또는 대조군과 비교하여 검토하세요.",
    dataDrivenWholeFile: "파일 전체",
    dataDrivenMethodValley: "밀도 골짜기",
    dataDrivenMethodMixture: "두 집단 혼합",
    dataDrivenMethodLowerTail: "단일 피크 아래",
    dataDrivenMethodUpperTail: "단일 피크 위",
    dataDrivenMethodQuadrants: "사분면",
    dataDrivenConfidenceHigh: "높음",
    dataDrivenConfidenceModerate: "보통",
    dataDrivenConfidenceLow: "낮음",
    movedUnder: "‘{gate}’을(를) 그다음에 제안된 품질 관리 게이트 ‘{parent}’ 아래에 두어, 계층이 산란광 → 단일 세포 → 계통 순서가 되도록 했습니다.",
    unmatchedNumbers:
      "어시스턴트가 여기에 {numbers}(이)라고 썼지만, Morvantix가 계산한 어떤 값과도 일치하지 않습니다. 수치는 게이트 목록과 통계 표에서 가져오세요.",
    figureExperimental:
      "로컬 모델이 만든 그림은 실험적입니다: 오차 막대나 차트 유형처럼 요청한 옵션이 빠질 수 있습니다. 사용하기 전에 그래프 빌더에서 그림을 확인하세요.",
    proposedSteps: "제안된 단계 — 각각 승인하거나 건너뛰세요:",
    applyAll: "모두 적용",
    apply: "적용",
    skip: "건너뛰기",
    applied: "✓ 적용됨",
    failed: "실패",
    skipped: "건너뜀",
    dataDrivenBadge: "데이터 기반 — 잠정, 검토 필요",
    lowConfidenceBadge: "신뢰도 낮음 — 플롯에서 확인하세요",
    computedBadge: "데이터에서 계산됨",
    setAxes: "플롯 축을 {x} 대 {y}(으)로 변경",
    setTransform: "{axis}축 변환을 {transform}(으)로 설정",
    enableCompensation: "보정 켜기",
    disableCompensation: "보정 끄기",
    toggleCompensation: "보정 전환",
    deleteGate: "게이트 삭제: {id}",
    renameGate: "게이트 이름 바꾸기: {name}",
    unknown: "알 수 없는 작업",
    unnamed: "이름 없음",
    gateTypes: {
      quadrant: "사분면",
      boolean: "불리언",
      rectangle: "사각형",
      polygon: "다각형",
      ellipse: "타원",
      range: "범위",
      gate: "유형 미지정",
    },
    createGate: "{type} 게이트 ‘{name}’ 만들기",
    createGateUnder: "{parent} 아래에 {type} 게이트 ‘{name}’ 만들기",
    polygonVertices: { other: "{x} 대 {y}, 꼭짓점 {count}개" },
    applyParentFirst: "먼저 상위 게이트 ‘{parent}’을(를) 적용하세요.",
    destructiveDelete:
      "되돌리기 어려운 작업: 이 대화에서 Copilot이 만들지 않은 게이트({origin})를 삭제합니다. 정말 삭제하려면 이 단계만 따로 적용하세요. ‘{applyAll}’은(는) 이 단계를 실행하지 않습니다.",
    superseded: "같은 게이트를 제안하는 이후 단계로 대체되었습니다 — ‘{applyAll}’은(는) 이 단계를 건너뜁니다.",
    parentNotApplied:
      "만들지 않음: 상위 게이트 ‘{parent}’이(가) 적용되지 않았거나 더 이상 존재하지 않습니다. 게이트는 상위 게이트 아래 외의 다른 곳에 놓이지 않습니다.",
    failedWith: "{action}: {error}",
    missingCoordinates:
      "만들지 않음: 제안에 이 {type} 게이트의 {fields}이(가) 없으며, Morvantix는 이를 추측하지 않습니다. Copilot에게 게이트를 다시 측정해 달라고 요청하세요.",
    unknownGateType: "만들지 않음: ‘{type}’은(는) Morvantix가 만들 수 있는 게이트 유형이 아닙니다.",
    unknownAction: "실행하지 않음: ‘{type}’은(는) Morvantix가 모르는 단계입니다.",
    missingStepFields: "실행하지 않음: 단계에 {fields}이(가) 없어 아무것도 변경하지 않았습니다.",
  },
  refused: {
    rebuiltSingle:
      "앱이 ‘{name}’에 대해 처음 제안된 좌표를 거부했으므로, 아래 단계는 그 뒤에 다시 만든 것입니다. 위의 요약이 아니라 그 단계에 표시된 좌표를 확인하세요.",
    rebuiltMultiple: {
      other:
        "앱이 게이트 {count}개({names})에 대해 처음 제안된 좌표를 거부했으므로, 아래 단계는 그 뒤에 다시 만든 것입니다. 위의 요약이 아니라 각 단계에 표시된 좌표를 확인하세요.",
    },
    droppedSingle: "앱의 검사에서 ‘{name}’이(가) 거부되어 제안되지 않았습니다. 이유는 아래 분석 단계에 나와 있습니다.",
    droppedMultiple: "앱의 검사에서 게이트 {count}개가 거부되어 제안되지 않았습니다({names}). 이유는 아래 분석 단계에 나와 있습니다.",
    unnamed: "어떤 게이트",
  },
  export: {
    title: "대화 내보내기",
    intro: ".zip 파일에는 다음이 들어 있습니다:",
    jsonDesc: "모든 메시지, 인수와 결과를 포함한 각 도구 호출, 제안된 단계와 그에 대해 취한 조치, 공급자와 모델, 소요 시간과 토큰 사용량.",
    transcriptDesc: "사람이 읽을 수 있는 형태의 같은 대화.",
    figuresDesc: { other: "이 대화에서 Copilot이 만든 그림 {count}개." },
    never: "절대 포함되지 않는 것: 이벤트 데이터, API 키 및 기타 자격 증명.",
    redact: "파일 이름과 폴더 경로를 자리 표시자로 바꾸기",
    redactHint: "{file}, {folder}처럼 바꾸며, 내보내기 전체에서 같은 것을 씁니다.",
    local: "아무것도 업로드되지 않습니다. 저장할 위치와 보낼 사람은 사용자가 정합니다.",
    save: "저장…",
    saved: "대화를 {file}(으)로 저장했습니다.",
    what: "대화 내보내기",
    fileType: "ZIP 압축 파일",
  },
  backend: {
    maxIterationsKept: {
      other:
        "{iterations}단계를 진행하고도 요청을 마치지 못해 멈췄습니다. 그동안 제안한 작업 {count}개는 영향을 받지 않았으며 여전히 승인을 기다리고 있습니다.\n\n계속하라고 요청하거나 범위를 좁힌 요청을 해 보세요 — 보통 한 번에 세포 집단 하나씩이면 끝낼 수 있습니다.",
    },
    maxIterations:
      "{iterations}단계를 진행하고도 요청을 마치지 못해 멈췄습니다.\n\n계속하라고 요청하거나 범위를 좁힌 요청을 해 보세요 — 보통 한 번에 세포 집단 하나씩이면 끝낼 수 있습니다.",
    gateRetryKept: {
      other:
        "게이트 배치를 {attempts}번 시도한 뒤 멈췄습니다. 시도할 때마다 해당 채널에서 이벤트를 하나도 포함할 수 없는 영역을 제시해, 게이트를 하나도 만들지 않았습니다. 이 대화에서 앞서 제안한 작업 {count}개는 영향을 받지 않았으며 여전히 승인을 기다리고 있습니다.\n\n이는 보통 모델이 좌표를 고르기 전에 채널 범위를 읽지 않는다는 뜻입니다. 플롯에 직접 게이트를 그리거나, AI 설정을 열어 이 작업에서 측정된 실적이 더 좋은 모델을 고르세요.",
    },
    gateRetry:
      "게이트 배치를 {attempts}번 시도한 뒤 멈췄습니다. 시도할 때마다 해당 채널에서 이벤트를 하나도 포함할 수 없는 영역을 제시해, 게이트를 하나도 만들지 않았습니다.\n\n이는 보통 모델이 좌표를 고르기 전에 채널 범위를 읽지 않는다는 뜻입니다. 플롯에 직접 게이트를 그리거나, AI 설정을 열어 이 작업에서 측정된 실적이 더 좋은 모델을 고르세요.",
    gateRetryNamingKept: {
      other:
        "게이트 배치를 {attempts}번 시도한 뒤 멈췄습니다. 시도할 때마다 이름이나 채널이 이 패널과 맞지 않아 거부되었으므로(예: 게이트의 채널에도 상위 게이트에도 없는 마커), 게이트를 하나도 만들지 않았습니다. 이 대화에서 앞서 제안한 작업 {count}개는 영향을 받지 않았으며 여전히 승인을 기다리고 있습니다.\n\n요청한 마커가 이 파일의 채널에 주석으로 달려 있는지 확인하거나(채널의 표시 이름은 ‘파라미터 이름 편집’에서 설정할 수 있습니다), 플롯에 직접 게이트를 그리세요.",
    },
    gateRetryNaming:
      "게이트 배치를 {attempts}번 시도한 뒤 멈췄습니다. 시도할 때마다 이름이나 채널이 이 패널과 맞지 않아 거부되었으므로(예: 게이트의 채널에도 상위 게이트에도 없는 마커), 게이트를 하나도 만들지 않았습니다.\n\n요청한 마커가 이 파일의 채널에 주석으로 달려 있는지 확인하거나(채널의 표시 이름은 ‘파라미터 이름 편집’에서 설정할 수 있습니다), 플롯에 직접 게이트를 그리세요.",
    gateRetryMixedKept: {
      other:
        "게이트 배치를 {attempts}번 시도한 뒤 멈췄습니다. 이벤트를 포함할 수 없는 좌표, 또는 이 패널과 맞지 않는 이름이나 채널 등 여러 이유로 거부되어, 게이트를 하나도 만들지 않았습니다. 이 대화에서 앞서 제안한 작업 {count}개는 영향을 받지 않았으며 여전히 승인을 기다리고 있습니다.\n\n플롯에 직접 게이트를 그리거나, AI 설정을 열어 이 작업에서 측정된 실적이 더 좋은 모델을 고르세요.",
    },
    gateRetryMixed:
      "게이트 배치를 {attempts}번 시도한 뒤 멈췄습니다. 이벤트를 포함할 수 없는 좌표, 또는 이 패널과 맞지 않는 이름이나 채널 등 여러 이유로 거부되어, 게이트를 하나도 만들지 않았습니다.\n\n플롯에 직접 게이트를 그리거나, AI 설정을 열어 이 작업에서 측정된 실적이 더 좋은 모델을 고르세요.",
    gateRetryProvenanceKept: {
      other:
        "게이트 배치를 {attempts}번 시도한 뒤 멈췄습니다. 시도할 때마다 경계가 Morvantix의 게이팅 도구로 이 파일에서 측정된 것이 아니라 모델이 직접 입력한 것이어서 거부되었고, 게이트를 하나도 만들지 않았습니다. 이 대화에서 앞서 제안한 작업 {count}개는 영향을 받지 않았으며 여전히 승인을 기다리고 있습니다.\n\n측정 도구가 쓰이도록 세포 집단의 이름을 들어 다시 요청하거나, 플롯에 직접 게이트를 그리세요.",
    },
    gateRetryProvenance:
      "게이트 배치를 {attempts}번 시도한 뒤 멈췄습니다. 시도할 때마다 경계가 Morvantix의 게이팅 도구로 이 파일에서 측정된 것이 아니라 모델이 직접 입력한 것이어서 거부되었고, 게이트를 하나도 만들지 않았습니다.\n\n측정 도구가 쓰이도록 세포 집단의 이름을 들어 다시 요청하거나, 플롯에 직접 게이트를 그리세요.",
    repeatStopKept: {
      other:
        "이미 승인을 기다리고 있는 게이트를 {repeats}번 연속으로 제안해서 멈췄습니다. 그동안 제안한 작업 {count}개는 영향을 받지 않았으며 여전히 승인을 기다리고 있습니다.\n\n아래에서 검토한 다음 다음 세포 집단을 요청하세요.",
    },
    missingMarkerKept: {
      other:
        "이 파일에는 별도의 {markers} 채널이 없어, {markers}(으)로 정의되는 세포 집단을 게이팅할 수 없습니다. 다른 채널로 대신하지 않고 멈췄습니다. 이 대화에서 앞서 제안한 작업 {count}개는 영향을 받지 않았으며 여전히 승인을 기다리고 있습니다.\n\n{markers}을(를) 측정하는 채널이 있다면 ‘파라미터 이름 편집’에서 이름을 붙이세요. 없다면 이 패널로 가능한 게이트를 요청하세요.",
    },
    missingMarker:
      "이 파일에는 별도의 {markers} 채널이 없어, {markers}(으)로 정의되는 세포 집단을 게이팅할 수 없습니다. 다른 채널로 대신하지 않고 멈췄습니다.\n\n{markers}을(를) 측정하는 채널이 있다면 ‘파라미터 이름 편집’에서 이름을 붙이세요. 없다면 이 패널로 가능한 게이트를 요청하세요.",
    missingMarkersKept: {
      other:
        "이 파일에는 별도의 {markers} 채널이 없어, 이 마커들로 정의되는 세포 집단을 게이팅할 수 없습니다. 다른 채널로 대신하지 않고 멈췄습니다. 이 대화에서 앞서 제안한 작업 {count}개는 영향을 받지 않았으며 여전히 승인을 기다리고 있습니다.\n\n{markers}을(를) 측정하는 채널이 있다면 ‘파라미터 이름 편집’에서 이름을 붙이세요. 없다면 이 패널로 가능한 게이트를 요청하세요.",
    },
    missingMarkers:
      "이 파일에는 별도의 {markers} 채널이 없어, 이 마커들로 정의되는 세포 집단을 게이팅할 수 없습니다. 다른 채널로 대신하지 않고 멈췄습니다.\n\n{markers}을(를) 측정하는 채널이 있다면 ‘파라미터 이름 편집’에서 이름을 붙이세요. 없다면 이 패널로 가능한 게이트를 요청하세요.",
    contextFullKept: {
      other:
        "이 대화가 로컬 모델의 컨텍스트 창을 가득 채워서 멈췄습니다. 그동안 제안한 작업 {count}개는 영향을 받지 않았으며 여전히 승인을 기다리고 있습니다.\n\n계속하려면 새 채팅을 시작하거나, 한 번에 요청하는 세포 집단 수를 줄이세요.",
    },
    contextFull: "이 대화가 로컬 모델의 컨텍스트 창을 가득 채워서 멈췄습니다.\n\n계속하려면 새 채팅을 시작하거나, 한 번에 요청하는 세포 집단 수를 줄이세요.",
  },
};
