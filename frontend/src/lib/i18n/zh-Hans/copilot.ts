// Copilot建议中也显示在门面板徽标上的文字。
export default {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip: "由Morvantix根据此文件的数据划分（{method}，置信度：{confidence}），在{parent}中测量。此门为暂定 — 请在图上或对照样本中核查。",
    dataDrivenWholeFile: "整个文件",
    dataDrivenMethodValley: "密度谷",
    dataDrivenMethodMixture: "双群混合",
    dataDrivenMethodLowerTail: "单峰下方",
    dataDrivenMethodUpperTail: "单峰上方",
    dataDrivenMethodQuadrants: "象限",
    dataDrivenConfidenceHigh: "高",
    dataDrivenConfidenceModerate: "中",
    dataDrivenConfidenceLow: "低",
  },
};
