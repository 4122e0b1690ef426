// コアの定型エラーメッセージ。キーはそれを認識する規則のもの。
export default {
  fcs: {
    openFailed: "FCSファイルを開けませんでした：{reason}",
    io: "入出力エラー：{detail}",
    parse: "FCSの解析エラー：{detail}",
    unsupportedVersion: "対応していないFCSバージョンです：{version}",
    unsupportedDataType: "対応していないデータ型です：{type}",
    missingKeyword: "必須のキーワードがありません：{keyword}",
    invalidKeyword: "キーワード{keyword}の値が無効です：{value}",
    singularMatrix: "行列が特異なため、逆行列を求められません",
    dimensionMismatch: "次元が一致しません：{expected}が必要ですが、{actual}でした",
  },
  file: {
    couldNotRead: "{path}を読み込めませんでした：{detail}",
    couldNotWrite: "{path}に書き込めませんでした：{detail}",
    outputNotAbsolute: "出力先のパスは絶対パスでなければなりません：{path}",
    parentMissing: "親ディレクトリが存在しません：{path}",
    createFailed: "ファイルを作成できませんでした：{detail}",
    writeFailed: "書き込みに失敗しました：{detail}",
    writeCsvFailed: "CSVを書き込めませんでした：{detail}",
    writePdfFailed: "PDFを書き込めませんでした：{detail}",
    generatePdfFailed: "PDFを生成できませんでした：{detail}",
    templateExtension: "ゲートテンプレートの拡張子は.{ext}です：{path}",
    templateTooLarge: "{path}はゲートテンプレートとしては大きすぎます。",
  },
  workspace: {
    loadFailed: "ワークスペースを読み込めませんでした：{detail}",
    writeTempFailed: "ワークスペースの一時ファイルを書き込めませんでした：{detail}",
    finalizeFailed: "ワークスペースの保存を完了できませんでした：{detail}",
  },
  compensation: {
    readFailed: "補正ファイルを読み込めませんでした：{detail}",
    empty: "補正ファイルが空です",
    noChannels: "補正ファイルのヘッダーにチャネルが見つかりません",
    rowCount: "{channels}チャネルには{expected}行のデータが必要ですが、{actual}行でした",
    invalidNumber: "{row}行{col}列の数値「{value}」が無効です",
    writeFailed: "補正ファイルを書き込めませんでした：{detail}",
    finalizeFailed: "蛍光補正の保存を完了できませんでした：{detail}",
    channelMissing: "チャネル「{channel}」がFCSファイルに見つかりません",
    invalidSpillover: "スピルオーバー行列が無効です：{channels}チャネルには{expected}個の値が必要です",
    matrixFailed: "補正行列を作成できませんでした：{reason}",
    applyFailed: "蛍光補正を適用できませんでした：{reason}",
    autoFailed: "自動蛍光補正に失敗しました：{reason}",
    noSingleStain: "単染色コントロールが指定されていません",
    noDetectors: "検出器チャネルが指定されていません",
    noFmo: "FMOコントロールが指定されていません",
    fmoFailed: "FMOしきい値の計算に失敗しました：{reason}",
  },
  stats: {
    computeFailed: "統計を計算できませんでした：{reason}",
    needTwoGroups: "比較には2つ以上のグループが必要です",
    groupEmpty: "グループ「{group}」にはイベントがありません",
    tTestTwoGroups: "t検定にはちょうど2つのグループが必要です",
    mannWhitneyTwoGroups: "Mann-WhitneyのU検定にはちょうど2つのグループが必要です",
    curveTooFewPoints: "曲線のフィットには4つ以上のデータ点が必要です",
    curveLengthMismatch: "濃度と反応の値の数が一致していなければなりません",
    pairedTwoGroups: "対応のある検定はちょうど2つのグループを比較します",
    pairedLengthMismatch:
      "対応のある検定には両グループで同じ数の値が必要です：「{first}」は{firstCount}個、「{second}」は{secondCount}個です",
    pairedTooFewPairs: "対応のある検定には完全なペアが{needed}組以上必要ですが、{complete}組しかありません",
    pairedConstant: "すべてのペアの差が同じため、対応のあるt検定は定義されません（差にばらつきがありません）",
    pairedAllZero: "すべてのペアの差がゼロのため、Wilcoxon検定で順位を付けるものがありません",
  },
  labels: {
    notLoadedColour:
      "ラベルセット「{set}」が読み込まれていないため、これらの点をそのラベルで色分けできません。このファイルのラベルをもう一度インポートしてください。",
    notLoadedEvaluate:
      "ラベルセット「{set}」が読み込まれていないため、それが定義する集団を評価できません。このファイルのラベルをもう一度インポートしてください。",
    otherFile:
      "ラベルセット「{set}」（{source}）はこのファイルではなく{file}用に作られたものです。ラベルはイベントの番号で対応付けるため、ここで適用すると別の細胞をカウントしてしまいます。このファイルのラベルをもう一度インポートしてください。",
    eventMismatch:
      "これらのラベルは{labels}イベント分ですが、このファイルは{events}イベントです — 別のファイル用に計算されたラベルのため、ここではカウントできません",
  },
  embedding: {
    gateOnEmbedding:
      "{axes}上のゲーティングはまだ利用できません。これらの軸はこのファイルのサブサンプルから計算されているため、そこに描いたゲートはファイル全体に対する割合を報告し、見た目よりはるかに低い値になります。埋め込みは探索に使い、ゲーティングは測定したパラメーター上で行ってください。",
    badParameter:
      "パラメーター{index}は埋め込みに使えません：範囲外か、それ自体が計算された列です。測定したチャネルで埋め込んでください。",
    failed: "埋め込みに失敗しました：{reason}",
  },
};
