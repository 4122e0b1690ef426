// Copilotの提案の文言のうち、ゲートパネルのバッジにも表示されるもの。
export default {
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
  },
};
