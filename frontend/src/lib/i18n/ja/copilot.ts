// Copilot：モード、ヘッダー、ゲーティングモデルの実行、空の画面と質問の例、入力欄、実験の情報、
// ツールのカード、提案されたステップ、会話のエクスポート、コアから届くAIのメッセージ。
export default {
  modes: {
    copilot: "Copilot",
    tutor: "チューター",
    tutorTip: "読み取り専用：お手元のデータを使って教えます。ゲートは変更しません",
  },
  header: {
    gatingModel: "ゲーティングモデル",
    gatingModelRunning: "ゲーティングモデル… {seconds}秒",
    runGatingModel: "Morvantixのゲーティングモデルを実行",
    runGatingModelEta: "Morvantixのゲーティングモデルを実行 — このコンピューターのCPUで{estimate}",
    exportConversation: "会話をエクスポート…",
    clearChat: "チャットを消去",
    settings: "AI設定",
    close: "閉じる",
  },
  estimate: {
    minutes: "約{count}分",
    aboutAMinute: "約1分",
    estimated: "{estimate}（推定）",
  },
  gx4: {
    runningTitle: "Morvantixのゲーティングモデル — 実行中",
    planRunningTitle: "Morvantixのゲーティングモデル — このリクエストのために実行中",
    elapsed: "{seconds}秒経過",
    elapsedEta: "{seconds}秒経過 · このコンピューターで{estimate}",
    elapsedOverran: "{seconds}秒経過 · 推定より時間がかかっています — 処理を続けています",
    runsLocally: "このコンピューターのCPUで実行中 — ゲーティングモデルはGPUを使いません。APIキーも言語モデルも不要で、何もアップロードしません。",
    offer: "まずこのファイルで{model}を実行できます — ゲートの階層全体を提案し、手助けできない箇所はそう伝えます。",
    modelName: "Morvantixのゲーティングモデル",
    takes: "このコンピューターのCPUで{estimate}かかります — ゲーティングモデルはGPUを使いません。APIキーも言語モデルも不要です。",
    runIt: "実行する",
    notNow: "今はしない",
  },
  empty: {
    tutorTitle: "フローサイトメトリー チューター",
    copilotTitle: "Morvantix AI Copilot",
    tutorWithFile: "{file}のデータを例に、フローサイトメトリーの概念を学べます。",
    copilotWithFile: "{file}を解析しています。データ、ゲーティング戦略、トラブルシューティングについて質問してください。",
    tutorNoFile: "フローサイトメトリーのどんな概念でも説明します。一歩ずつ丁寧に教えます。",
    copilotNoFile: "フローサイトメトリーについての質問、ゲーティング戦略の相談、解析のトラブルシューティングにお使いください。",
    configure: "始めるにはAIプロバイダーを設定してください",
    tryAsking: "質問の例：",
  },
  errors: {
    notConfigured: "AIプロバイダーが設定されていません。設定アイコンをクリックしてプロバイダーを設定してください。",
    ollamaMissingUseBuiltin: "Ollamaがインストールされていません。内蔵エンジン用に{model}をダウンロード済みです — 代わりにこちらを使いますか？",
    useBuiltinModel: "{model}を使う",
    ollamaMissingNoBuiltin:
      "Ollamaがインストールされていません。{site}からダウンロードしてインストールしてから、もう一度お試しください — または、AI設定 → ローカルLLMで内蔵モデルをダウンロードしてください（追加のソフトウェアは不要です）。",
    openLocalLlm: "AI設定を開く",
    builtinModelApplied: "内蔵エンジンで{model}を使うようにしました。メッセージをもう一度送信してください。",
    runOnCpu: "当面はCPUで実行",
    cpuFallbackAccepted:
      "アプリを閉じるまで、言語モデルはCPUで実行されます — 低速で、GPUは使われません。メッセージをもう一度送信してください。GPUを使うには、AI設定でエンジンを修復してください。",
  },
  messages: {
    copy: "コピー",
    assistantMark: "AI",
    thinking: "考えています…",
    analyzing: "解析しています…",
    loadingModel:
      "ローカルモデルを読み込んでいます — 現在{seconds}秒。再起動後の最初の起動ではモデル全体をディスクから読み込むため、低速のディスクでは数分かかることがあります。",
  },
  input: {
    placeholder: "フローサイトメトリーのデータについて質問…",
    placeholderNoProvider: "先に設定でプロバイダーを設定してください",
    send: "送信",
    context: "コンテキスト：{file}",
    gateCount: { other: "ゲート{count}個" },
  },
  context: {
    title: "実験の情報",
    experimentType: "実験の種類",
    sampleType: "サンプルの種類",
    species: "生物種",
    researchQuestion: "研究課題",
    optional: "（任意）",
    placeholder: "何を明らかにしたいですか？",
    select: "-- 選択 --",
    clearAll: "すべて消去",
    experimentTypes: {
      immunophenotyping: "免疫表現型解析",
      cellCycle: "細胞周期",
      apoptosis: "アポトーシス",
      proliferation: "増殖",
      ics: "細胞内サイトカイン染色",
      receptorOccupancy: "受容体占有率",
      rareEvent: "希少イベントの検出",
      other: "その他",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "全血",
      boneMarrow: "骨髄",
      spleen: "脾臓",
      lymphNode: "リンパ節",
      tumor: "腫瘍",
      cellLine: "細胞株",
      other: "その他",
    },
    speciesOptions: {
      human: "ヒト",
      mouse: "マウス",
      rat: "ラット",
      nhp: "非ヒト霊長類",
      other: "その他",
    },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "フローサイトメトリーとは何で、どのような仕組みですか？",
      scatterVsFluorescence: "散乱光と蛍光の違いを説明してください",
      panelDesign: "良い抗体パネルはどう設計すればよいですか？",
    },
    tutorNoGates: {
      walkThrough: "このデータのゲーティングを一歩ずつ説明してください",
      parameters: "このファイルのパラメーターと、それぞれが何を測定しているかを教えてください",
      compensation: "蛍光補正がデータに何をしているのか説明してください",
    },
    tutorWithGates: {
      populations: "特定した集団について教えてください",
      percentages: "ゲートの割合がこの値になるのはなぜですか？",
      improve: "ゲーティング戦略をどう改善できますか？",
    },
    copilotNoFile: {
      experimentTypes: "どのような種類のフローサイトメトリー実験を解析できますか？",
      getStarted: "Morvantixはどう使い始めればよいですか？",
      compensation: "フローサイトメトリーの蛍光補正について説明してください",
    },
    suggestStrategy: "{file}のゲーティング戦略を提案してください",
    identifyPopulations: "主な細胞集団の特定を手伝ってください",
    transforms: "蛍光チャネルにはどの変換を使うべきですか？",
    summarize: "ゲートした集団の統計量をまとめてください",
    expectedRanges: "ゲートの割合は想定範囲内ですか？",
    omip: "マーカーに合うOMIPパネルはどれですか？",
    showParameters: "{file}で使えるパラメーターを見せてください",
  },
  toolCard: {
    refused: "拒否",
    notRun: "未実行",
    failed: "失敗",
    args: "引数：",
    result: "結果：",
    tools: {
      list_parameters: "パラメーターの一覧",
      get_sample_metadata: "メタデータの取得",
      get_statistics: "統計量の取得",
      create_gate: "ゲートの作成",
      evaluate_gate: "ゲートの評価",
      list_gates: "ゲートの一覧",
      set_plot_parameters: "プロットの軸の設定",
      set_transform: "変換の設定",
      suggest_gating_strategy: "戦略の提案",
      analyze_distributions: "分布の解析",
      name_populations: "集団の命名",
      toggle_compensation: "蛍光補正の切り替え",
      delete_gate: "ゲートの削除",
      rename_gate: "ゲートの名前変更",
      run_auto_gate: "自動ゲーティングの実行",
      predict_populations: "ゲーティングモデル（GX-4）の実行",
      apply_model_gates: "モデルのゲートを適用",
      propose_singlet_gate: "シングレットゲートの計算",
      propose_scatter_gate: "散乱光ゲートの計算",
      find_threshold: "しきい値の検出",
      run_statistical_test: "統計検定の実行",
      get_compensation_matrix: "蛍光補正行列の取得",
      build_figure: "図の作成",
      export_figure: "図のエクスポート",
    },
  },
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Morvantixがこのファイルのデータから切り分けたゲートです（{method}、信頼度：{confidence}、{parent}で測定）。暫定的なものです — プロット上やコントロールと照らして確認してください。",
    dataDrivenWholeFile: "ファイル全体",
    dataDrivenMethodValley: "密度の谷",
    dataDrivenMethodMixture: "2集団の混合",
    dataDrivenMethodLowerTail: "単一ピークの下側",
    dataDrivenMethodUpperTail: "単一ピークの上側",
    dataDrivenMethodQuadrants: "四分割",
    dataDrivenConfidenceHigh: "高",
    dataDrivenConfidenceModerate: "中",
    dataDrivenConfidenceLow: "低",
    movedUnder: "「{gate}」を、その後に提案された品質管理ゲート「{parent}」の下に置きました。これで階層は散乱光 → シングレット → 系統の順になります。",
    unmatchedNumbers:
      "アシスタントはここに{numbers}と書きましたが、Morvantixが計算したどの値とも一致しませんでした。数値はゲートの一覧と統計量の表から取ってください。",
    figureExperimental:
      "ローカルモデルによる図は試験的なものです：エラーバーやグラフの種類など、指示したオプションが反映されないことがあります。使う前にグラフビルダーで図を確認してください。",
    proposedSteps: "提案されたステップ — それぞれ承認するかスキップしてください：",
    applyAll: "すべて適用",
    apply: "適用",
    skip: "スキップ",
    applied: "✓ 適用済み",
    failed: "失敗",
    skipped: "スキップ済み",
    dataDrivenBadge: "データに基づく — 暫定、要確認",
    lowConfidenceBadge: "信頼度低 — プロットで確認してください",
    computedBadge: "データから計算",
    setAxes: "プロットの軸を{x}対{y}に変更",
    setTransform: "{axis}軸の変換を{transform}に設定",
    enableCompensation: "蛍光補正をオンにする",
    disableCompensation: "蛍光補正をオフにする",
    toggleCompensation: "蛍光補正を切り替える",
    deleteGate: "ゲートを削除：{id}",
    renameGate: "ゲートの名前を変更：{name}",
    unknown: "不明な操作",
    unnamed: "名前なし",
    gateTypes: {
      quadrant: "四分割",
      boolean: "ブール",
      rectangle: "矩形",
      polygon: "多角形",
      ellipse: "楕円",
      range: "範囲",
      gate: "種類未指定の",
    },
    createGate: "{type}ゲート「{name}」を作成",
    createGateUnder: "{parent}の下に{type}ゲート「{name}」を作成",
    polygonVertices: { other: "{x}対{y}、頂点{count}個" },
    applyParentFirst: "先に親ゲート「{parent}」を適用してください。",
    destructiveDelete:
      "破壊的な操作：この会話でCopilotが作ったのではないゲート（{origin}）を削除します。本当に削除する場合はこのステップだけを適用してください。「{applyAll}」ではこのステップは実行されません。",
    superseded: "同じゲートを提案する後のステップに置き換えられました — 「{applyAll}」ではこのステップはスキップされます。",
    parentNotApplied:
      "作成されませんでした：親ゲート「{parent}」が適用されていないか、すでに存在しません。ゲートが親ゲート以外の場所に置かれることはありません。",
    failedWith: "{action}：{error}",
    missingCoordinates:
      "作成されませんでした：提案にはこの{type}ゲートの{fields}がなく、Morvantixはそれを推測しません。Copilotにゲートをもう一度測定するよう依頼してください。",
    unknownGateType: "作成されませんでした：「{type}」はMorvantixが作成できるゲートの種類ではありません。",
    unknownAction: "実行されませんでした：「{type}」はMorvantixが知らないステップです。",
    missingStepFields: "実行されませんでした：ステップに{fields}がないため、何も変更されていません。",
  },
  refused: {
    rebuiltSingle:
      "「{name}」について最初に提案された座標をアプリが却下したため、下のステップはその後に作り直したものです。上の要約ではなく、そのステップに表示されている座標を確認してください。",
    rebuiltMultiple: {
      other:
        "{count}個のゲート（{names}）について最初に提案された座標をアプリが却下したため、下のステップはその後に作り直したものです。上の要約ではなく、各ステップに表示されている座標を確認してください。",
    },
    droppedSingle: "アプリのチェックで「{name}」が却下されたため、提案されていません。理由は下の解析ステップに示されています。",
    droppedMultiple: "アプリのチェックで{count}個のゲートが却下されたため、提案されていません（{names}）。理由は下の解析ステップに示されています。",
    unnamed: "あるゲート",
  },
  export: {
    title: "会話をエクスポート",
    intro: ".zipファイルには次のものが含まれます：",
    jsonDesc:
      "すべてのメッセージ、各ツール呼び出しとその引数・結果、提案されたステップとそれに対して行った操作、プロバイダーとモデル、所要時間、トークンの使用量。",
    transcriptDesc: "同じ会話を人が読める形にしたもの。",
    figuresDesc: { other: "この会話でCopilotが作成した{count}個の図。" },
    never: "イベントデータ、APIキー、その他の認証情報は含まれません。",
    redact: "ファイル名とフォルダーのパスをプレースホルダーに置き換える",
    redactHint: "{file}や{folder}のように置き換え、エクスポート全体で同じものを使います。",
    local: "何もアップロードされません。保存先と送付先はご自身で選べます。",
    save: "保存…",
    saved: "会話を{file}として保存しました。",
    what: "会話のエクスポート",
    fileType: "ZIPアーカイブ",
  },
  backend: {
    maxIterationsKept: {
      other:
        "{iterations}ステップでこのリクエストを完了できずに停止しました。途中で提案した{count}件の操作はそのまま残っており、引き続き承認を待っています。\n\n続けるよう指示するか、範囲を絞ったリクエストをお試しください — 通常は1回に1つの集団にすれば完了できます。",
    },
    maxIterations:
      "{iterations}ステップでこのリクエストを完了できずに停止しました。\n\n続けるよう指示するか、範囲を絞ったリクエストをお試しください — 通常は1回に1つの集団にすれば完了できます。",
    gateRetryKept: {
      other:
        "ゲートの配置を{attempts}回試みたところで停止しました。どの試みも、対象のチャネル上でイベントを1つも含みえない領域を示していたため、ゲートは作成されませんでした。この会話で先に提案した{count}件の操作はそのまま残っており、引き続き承認を待っています。\n\n通常これは、モデルが座標を選ぶ前にチャネルの範囲を読み取っていないことを意味します。プロット上で直接ゲートを描くか、AI設定を開いて、この作業での測定実績がより高いモデルを選んでください。",
    },
    gateRetry:
      "ゲートの配置を{attempts}回試みたところで停止しました。どの試みも、対象のチャネル上でイベントを1つも含みえない領域を示していたため、ゲートは作成されませんでした。\n\n通常これは、モデルが座標を選ぶ前にチャネルの範囲を読み取っていないことを意味します。プロット上で直接ゲートを描くか、AI設定を開いて、この作業での測定実績がより高いモデルを選んでください。",
    gateRetryNamingKept: {
      other:
        "ゲートの配置を{attempts}回試みたところで停止しました。どの試みも、名前またはチャネルがこのパネルと合わなかったため却下され（たとえば、ゲートのチャネルにも親ゲートにもないマーカー）、ゲートは作成されませんでした。この会話で先に提案した{count}件の操作はそのまま残っており、引き続き承認を待っています。\n\n指定したマーカーがこのファイルのチャネルに注釈されているか確認するか（チャネルの表示名は「パラメーター名の編集」で設定できます）、プロット上で直接ゲートを描いてください。",
    },
    gateRetryNaming:
      "ゲートの配置を{attempts}回試みたところで停止しました。どの試みも、名前またはチャネルがこのパネルと合わなかったため却下され（たとえば、ゲートのチャネルにも親ゲートにもないマーカー）、ゲートは作成されませんでした。\n\n指定したマーカーがこのファイルのチャネルに注釈されているか確認するか（チャネルの表示名は「パラメーター名の編集」で設定できます）、プロット上で直接ゲートを描いてください。",
    gateRetryMixedKept: {
      other:
        "ゲートの配置を{attempts}回試みたところで停止しました。イベントを含みえない座標や、このパネルと合わない名前・チャネルなど、さまざまな理由で却下されたため、ゲートは作成されませんでした。この会話で先に提案した{count}件の操作はそのまま残っており、引き続き承認を待っています。\n\nプロット上で直接ゲートを描くか、AI設定を開いて、この作業での測定実績がより高いモデルを選んでください。",
    },
    gateRetryMixed:
      "ゲートの配置を{attempts}回試みたところで停止しました。イベントを含みえない座標や、このパネルと合わない名前・チャネルなど、さまざまな理由で却下されたため、ゲートは作成されませんでした。\n\nプロット上で直接ゲートを描くか、AI設定を開いて、この作業での測定実績がより高いモデルを選んでください。",
    gateRetryProvenanceKept: {
      other:
        "ゲートの配置を{attempts}回試みたところで停止しました。どの試みも、境界がMorvantixのゲーティングツールでこのファイルから測定されたものではなく、モデルが入力したものだったため却下され、ゲートは作成されませんでした。この会話で先に提案した{count}件の操作はそのまま残っており、引き続き承認を待っています。\n\n測定ツールが使われるよう集団の名前を挙げてもう一度依頼するか、プロット上で直接ゲートを描いてください。",
    },
    gateRetryProvenance:
      "ゲートの配置を{attempts}回試みたところで停止しました。どの試みも、境界がMorvantixのゲーティングツールでこのファイルから測定されたものではなく、モデルが入力したものだったため却下され、ゲートは作成されませんでした。\n\n測定ツールが使われるよう集団の名前を挙げてもう一度依頼するか、プロット上で直接ゲートを描いてください。",
    repeatStopKept: {
      other:
        "すでに承認待ちのゲートを{repeats}回続けて提案したため停止しました。途中で提案した{count}件の操作はそのまま残っており、引き続き承認を待っています。\n\n下でそれらを確認してから、次の集団を依頼してください。",
    },
    missingMarkerKept: {
      other:
        "このファイルには独立した{markers}のチャネルがないため、{markers}で定義される集団はゲートできません。別のチャネルで代用せずに停止しました。この会話で先に提案した{count}件の操作はそのまま残っており、引き続き承認を待っています。\n\n{markers}を測定しているチャネルがある場合は「パラメーター名の編集」で名前を付けてください。ない場合は、このパネルで対応できるゲートを依頼してください。",
    },
    missingMarker:
      "このファイルには独立した{markers}のチャネルがないため、{markers}で定義される集団はゲートできません。別のチャネルで代用せずに停止しました。\n\n{markers}を測定しているチャネルがある場合は「パラメーター名の編集」で名前を付けてください。ない場合は、このパネルで対応できるゲートを依頼してください。",
    missingMarkersKept: {
      other:
        "このファイルには独立した{markers}のチャネルがないため、これらで定義される集団はゲートできません。別のチャネルで代用せずに停止しました。この会話で先に提案した{count}件の操作はそのまま残っており、引き続き承認を待っています。\n\n{markers}を測定しているチャネルがある場合は「パラメーター名の編集」で名前を付けてください。ない場合は、このパネルで対応できるゲートを依頼してください。",
    },
    missingMarkers:
      "このファイルには独立した{markers}のチャネルがないため、これらで定義される集団はゲートできません。別のチャネルで代用せずに停止しました。\n\n{markers}を測定しているチャネルがある場合は「パラメーター名の編集」で名前を付けてください。ない場合は、このパネルで対応できるゲートを依頼してください。",
    contextFullKept: {
      other:
        "この会話でローカルモデルのコンテキストウィンドウがいっぱいになったため停止しました。途中で提案した{count}件の操作はそのまま残っており、引き続き承認を待っています。\n\n続けるには新しいチャットを始めるか、一度に依頼する集団の数を減らしてください。",
    },
    contextFull:
      "この会話でローカルモデルのコンテキストウィンドウがいっぱいになったため停止しました。\n\n続けるには新しいチャットを始めるか、一度に依頼する集団の数を減らしてください。",
  },
};
