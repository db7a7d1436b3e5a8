<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>CPatientInfoDlg</name>
    <message>
        <source>Chief: </source>
        <translation>主诉:</translation>
    </message>
    <message>
        <source>Angle: </source>
        <translation>安氏分类:</translation>
    </message>
    <message>
        <source>Anteroposterior: </source>
        <translation>矢状向分类:</translation>
    </message>
    <message>
        <source>Vertical: </source>
        <translation>垂直向分类</translation>
    </message>
    <message>
        <source>Clinical:</source>
        <translation>临床分类：</translation>
    </message>
    <message>
        <source>Difficulty:</source>
        <translation>难度：</translation>
    </message>
    <message>
        <source>Functional: </source>
        <translation>功能因素:</translation>
    </message>
    <message>
        <source>TMJ: </source>
        <translation>关节:</translation>
    </message>
    <message>
        <source>Periodontal: </source>
        <translation>牙周状况:</translation>
    </message>
    <message>
        <source>Notes: </source>
        <translation>备注:</translation>
    </message>
    <message>
        <source>Option: </source>
        <translation>矫治系统:</translation>
    </message>
    <message>
        <source>Brands: </source>
        <translation>品牌:</translation>
    </message>
    <message>
        <source>SelfLigate: </source>
        <translation>自锁:</translation>
    </message>
    <message>
        <source>Extraction: </source>
        <translation>拔牙:</translation>
    </message>
    <message>
        <source>Pattern: </source>
        <translation>拔牙模式:</translation>
    </message>
    <message>
        <source>Surgery: </source>
        <translation>手术</translation>
    </message>
    <message>
        <source>Crooked Teeth</source>
        <translation>牙前突</translation>
    </message>
    <message>
        <source>Malocclusion</source>
        <translation>牙列不齐</translation>
    </message>
    <message>
        <source>Diastema</source>
        <translation>牙间隙</translation>
    </message>
    <message>
        <source>Crossbite</source>
        <translation>反合</translation>
    </message>
    <message>
        <source>Buccal Crossbite</source>
        <translation>后牙锁合</translation>
    </message>
    <message>
        <source>Gummy Smile</source>
        <translation>露龈笑</translation>
    </message>
    <message>
        <source>Midline Shift</source>
        <translation>中线不齐</translation>
    </message>
    <message>
        <source>Poor Occlusion</source>
        <translation>咬合不好</translation>
    </message>
    <message>
        <source>Others</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Angle class I</source>
        <translation>安氏I类</translation>
    </message>
    <message>
        <source>Angle class II</source>
        <translation>安氏II类</translation>
    </message>
    <message>
        <source>Angle class II, division I</source>
        <translation>安氏II类I分类</translation>
    </message>
    <message>
        <source>Angle class II, division I, subdivision</source>
        <translation>安氏II类I分类亚类</translation>
    </message>
    <message>
        <source>Angle class II, division II</source>
        <translation>安氏II类II分类</translation>
    </message>
    <message>
        <source>Angle class II, division II, subdivision</source>
        <translation>安氏II类II分类亚类</translation>
    </message>
    <message>
        <source>Angle class III</source>
        <translation>安氏III类</translation>
    </message>
    <message>
        <source>class I</source>
        <translation>骨性I类</translation>
    </message>
    <message>
        <source>class II</source>
        <translation>骨性II类</translation>
    </message>
    <message>
        <source>class III</source>
        <translation>骨性III类</translation>
    </message>
    <message>
        <source>Hyper-divergent</source>
        <translation>高角</translation>
    </message>
    <message>
        <source>Normo-divergent</source>
        <translation>均角</translation>
    </message>
    <message>
        <source>Hypo-divergent</source>
        <translation>低角</translation>
    </message>
    <message>
        <source>Crowding</source>
        <translation>牙列拥挤</translation>
    </message>
    <message>
        <source>Maxillary Protrusion</source>
        <translation>上颌前突</translation>
    </message>
    <message>
        <source>Mandibular Retrusion</source>
        <translation>下颌后缩</translation>
    </message>
    <message>
        <source>Maxillary Protrusion and Mandibular Retrusion</source>
        <translation>上颌前突下颌后缩</translation>
    </message>
    <message>
        <source>Protrusive Deep Overbite</source>
        <translation>前突性深覆合</translation>
    </message>
    <message>
        <source>Lingual Tipping Deep Overbite</source>
        <translation>内倾型深覆合</translation>
    </message>
    <message>
        <source>Mandibular Deviation</source>
        <translation>偏颌</translation>
    </message>
    <message>
        <source>Open Bite</source>
        <translation>开合</translation>
    </message>
    <message>
        <source>High</source>
        <translation>高</translation>
    </message>
    <message>
        <source>Middle</source>
        <translation>中</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>低</translation>
    </message>
    <message>
        <source>Not sure</source>
        <translation>不确定</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>Disc Displacement</source>
        <translation>单纯关节盘移位</translation>
    </message>
    <message>
        <source>TMJOA</source>
        <translation>单纯关节炎</translation>
    </message>
    <message>
        <source>TMJOA and Disc Displacement</source>
        <translation>关节炎伴关节盘移位</translation>
    </message>
    <message>
        <source>Gingivitis</source>
        <translation>牙龈炎</translation>
    </message>
    <message>
        <source>Periodontitis</source>
        <translation>牙周炎</translation>
    </message>
    <message>
        <source>Labial Fixed</source>
        <translation>唇侧</translation>
    </message>
    <message>
        <source>Lingual Fixed</source>
        <translation>舌侧</translation>
    </message>
    <message>
        <source>Clean Aligners</source>
        <translation>透明牙套</translation>
    </message>
    <message>
        <source>Functional Appliances</source>
        <translation>功能矫治</translation>
    </message>
    <message>
        <source>Removable Appliances</source>
        <translation>活动矫治器</translation>
    </message>
    <message>
        <source>Forestadent</source>
        <translation>非凡</translation>
    </message>
    <message>
        <source>Invisalign</source>
        <translation>隐适美</translation>
    </message>
    <message>
        <source>Angelalign</source>
        <translation>时代天使</translation>
    </message>
    <message>
        <source>Smartee</source>
        <translation>正雅</translation>
    </message>
    <message>
        <source>Shinye</source>
        <translation>新亚</translation>
    </message>
    <message>
        <source>Proetct</source>
        <translation>普特</translation>
    </message>
    <message>
        <source>Westlake</source>
        <translation>西湖</translation>
    </message>
    <message>
        <source>Mandible</source>
        <translation>下颌手术</translation>
    </message>
    <message>
        <source>Maxillary</source>
        <translation>上颌手术</translation>
    </message>
    <message>
        <source>Bimaxillary</source>
        <translation>双颌手术</translation>
    </message>
    <message>
        <source>Mandible and Genioplasty</source>
        <translation>下颌+颏成形</translation>
    </message>
    <message>
        <source>Bimaxillary and Genioplasty</source>
        <translation>双颌+颏成型</translation>
    </message>
    <message>
        <source>Genioplasty</source>
        <translation>颏成型</translation>
    </message>
</context>
<context>
    <name>CPatientSearchDlg</name>
    <message>
        <source>Chief: </source>
        <translation>主诉:</translation>
    </message>
    <message>
        <source>Angle: </source>
        <translation>安氏分类:</translation>
    </message>
    <message>
        <source>Anteroposterior: </source>
        <translation>矢状向分类:</translation>
    </message>
    <message>
        <source>Vertical: </source>
        <translation>垂直向分类:</translation>
    </message>
    <message>
        <source>Clinical:</source>
        <translation>临床诊断：</translation>
    </message>
    <message>
        <source>Difficulty:</source>
        <translation>难度：</translation>
    </message>
    <message>
        <source>Functional: </source>
        <translation>功能因素:</translation>
    </message>
    <message>
        <source>TMJ: </source>
        <translation>关节:</translation>
    </message>
    <message>
        <source>Periodontal: </source>
        <translation>牙周状况:</translation>
    </message>
    <message>
        <source>Option: </source>
        <translation>矫治系统:</translation>
    </message>
    <message>
        <source>Brands: </source>
        <translation>品牌:</translation>
    </message>
    <message>
        <source>SelfLigate: </source>
        <translation>自锁:</translation>
    </message>
    <message>
        <source>Extraction: </source>
        <translation>拔牙:</translation>
    </message>
    <message>
        <source>Pattern: </source>
        <translation>拔牙模式:</translation>
    </message>
    <message>
        <source>Surgery: </source>
        <translation>手术:</translation>
    </message>
    <message>
        <source>Male</source>
        <translation>男</translation>
    </message>
    <message>
        <source>Female</source>
        <translation>女</translation>
    </message>
    <message>
        <source>Crooked Teeth</source>
        <translation>牙前突</translation>
    </message>
    <message>
        <source>Malocclusion</source>
        <translation>牙列不齐</translation>
    </message>
    <message>
        <source>Diastema</source>
        <translation>牙间隙</translation>
    </message>
    <message>
        <source>Crossbite</source>
        <translation>反合</translation>
    </message>
    <message>
        <source>Buccal Crossbite</source>
        <translation>后牙锁合</translation>
    </message>
    <message>
        <source>Gummy Smile</source>
        <translation>露龈笑</translation>
    </message>
    <message>
        <source>Midline Shift</source>
        <translation>中线不齐</translation>
    </message>
    <message>
        <source>Poor Occlusion</source>
        <translation>咬合不好</translation>
    </message>
    <message>
        <source>Others</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Angle class I</source>
        <translation>安氏I类</translation>
    </message>
    <message>
        <source>Angle class II</source>
        <translation>安氏II类</translation>
    </message>
    <message>
        <source>Angle class II, division I</source>
        <translation>安氏II类I分类</translation>
    </message>
    <message>
        <source>Angle class II, division I, subdivision</source>
        <translation>安氏II类I分类亚类</translation>
    </message>
    <message>
        <source>Angle class II, division II</source>
        <translation>安氏II类II分类</translation>
    </message>
    <message>
        <source>Angle class II, division II, subdivision</source>
        <translation>安氏II类II分类亚类</translation>
    </message>
    <message>
        <source>Angle class III</source>
        <translation>安氏III类</translation>
    </message>
    <message>
        <source>class I</source>
        <translation>骨性I类</translation>
    </message>
    <message>
        <source>class II</source>
        <translation>骨性II类</translation>
    </message>
    <message>
        <source>class III</source>
        <translation>骨性III类</translation>
    </message>
    <message>
        <source>Hyper-divergent</source>
        <translation>高角</translation>
    </message>
    <message>
        <source>Normo-divergent</source>
        <translation>均角</translation>
    </message>
    <message>
        <source>Hypo-divergent</source>
        <translation>低角</translation>
    </message>
    <message>
        <source>Crowding</source>
        <translation>牙列拥挤</translation>
    </message>
    <message>
        <source>Maxillary Protrusion</source>
        <translation>上颌前突</translation>
    </message>
    <message>
        <source>Mandibular Retrusion</source>
        <translation>下颌后缩</translation>
    </message>
    <message>
        <source>Maxillary Protrusion and Mandibular Retrusion</source>
        <translation>上颌前突下颌后缩</translation>
    </message>
    <message>
        <source>Protrusive Deep Overbite</source>
        <translation>前突性深覆合</translation>
    </message>
    <message>
        <source>Lingual Tipping Deep Overbite</source>
        <translation>内倾型深覆合</translation>
    </message>
    <message>
        <source>Mandibular Deviation</source>
        <translation>偏颌</translation>
    </message>
    <message>
        <source>Open Bite</source>
        <translation>开合</translation>
    </message>
    <message>
        <source>High</source>
        <translation>高</translation>
    </message>
    <message>
        <source>Middle</source>
        <translation>中</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>低</translation>
    </message>
    <message>
        <source>Not sure</source>
        <translation>不确定</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>Disc Displacement</source>
        <translation>单纯关节盘移位</translation>
    </message>
    <message>
        <source>TMJOA</source>
        <translation>单纯关节炎</translation>
    </message>
    <message>
        <source>TMJOA and Disc Displacement</source>
        <translation>关节炎伴关节盘移位</translation>
    </message>
    <message>
        <source>Gingivitis</source>
        <translation>牙龈炎</translation>
    </message>
    <message>
        <source>Periodontitis</source>
        <translation>牙周炎</translation>
    </message>
    <message>
        <source>Labial Fixed</source>
        <translation>唇侧</translation>
    </message>
    <message>
        <source>Lingual Fixed</source>
        <translation>舌侧</translation>
    </message>
    <message>
        <source>Clean Aligners</source>
        <translation>透明牙套</translation>
    </message>
    <message>
        <source>Functional Appliances</source>
        <translation>功能矫治</translation>
    </message>
    <message>
        <source>Removable Appliances</source>
        <translation>活动矫治器</translation>
    </message>
    <message>
        <source>Forestadent</source>
        <translation>非凡</translation>
    </message>
    <message>
        <source>Invisalign</source>
        <translation>隐适美</translation>
    </message>
    <message>
        <source>Angelalign</source>
        <translation>时代天使</translation>
    </message>
    <message>
        <source>Smartee</source>
        <translation>正雅</translation>
    </message>
    <message>
        <source>Shinye</source>
        <translation>新亚</translation>
    </message>
    <message>
        <source>Proetct</source>
        <translation>普特</translation>
    </message>
    <message>
        <source>Westlake</source>
        <translation>西湖</translation>
    </message>
    <message>
        <source>Mandible</source>
        <translation>下颌手术</translation>
    </message>
    <message>
        <source>Maxillary</source>
        <translation>上颌手术</translation>
    </message>
    <message>
        <source>Bimaxillary</source>
        <translation>双颌手术</translation>
    </message>
    <message>
        <source>Mandible and Genioplasty</source>
        <translation>下颌+颏成形</translation>
    </message>
    <message>
        <source>Bimaxillary and Genioplasty</source>
        <translation>双颌+颏成型</translation>
    </message>
    <message>
        <source>Genioplasty</source>
        <translation>颏成型</translation>
    </message>
</context>
<context>
    <name>CUserInfoUpdateDlg</name>
    <message>
        <source>Update User</source>
        <translation>用户更新</translation>
    </message>
    <message>
        <source>Update Picture</source>
        <translation>更新图片</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>基本信息</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名字</translation>
    </message>
    <message>
        <source>Gender</source>
        <translation>性别</translation>
    </message>
    <message>
        <source>Male</source>
        <translation>男</translation>
    </message>
    <message>
        <source>Female</source>
        <translation>女</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>昵称</translation>
    </message>
    <message>
        <source>Organization</source>
        <translation>组织</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>邮箱</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Old Password</source>
        <translation>旧密码</translation>
    </message>
    <message>
        <source>New Password</source>
        <translation>新密码</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>CUserLoginDlg</name>
    <message>
        <source>Remember password</source>
        <translation>记住密码</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation>忘记密码?</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>Please input mobile phone number</source>
        <translation>请输入手机号码</translation>
    </message>
    <message>
        <source>Please input password</source>
        <translation>请输入密码</translation>
    </message>
</context>
<context>
    <name>CUserPasswordGetDlg</name>
    <message>
        <source>Password Get</source>
        <translation>获取密码</translation>
    </message>
    <message>
        <source>Mobile Phone</source>
        <translation>手机号码</translation>
    </message>
    <message>
        <source>CAPTCHA</source>
        <translation>验证码</translation>
    </message>
    <message>
        <source>Get CAPTCHA</source>
        <translation>获取</translation>
    </message>
    <message>
        <source>New Password</source>
        <translation>新密码</translation>
    </message>
    <message>
        <source>Conform Password</source>
        <translation>密码确认</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>更换</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>CUserPropertyDlg</name>
    <message>
        <source>Dialog</source>
        <translation>患者属性</translation>
    </message>
    <message>
        <source>Account Setting</source>
        <translation>账户设置</translation>
    </message>
    <message>
        <source>Switch Account</source>
        <translation>切换账户</translation>
    </message>
</context>
<context>
    <name>CUserRegisteDlg</name>
    <message>
        <source>New User Register</source>
        <translation>新用户注册</translation>
    </message>
    <message>
        <source>Basic Information</source>
        <translation>基本信息</translation>
    </message>
    <message>
        <source>1. Input mobile phone number with country code</source>
        <translation>手机号(国际代码）</translation>
    </message>
    <message>
        <source>2.Get SMS CAPTCHA</source>
        <translation>获取手机验证码</translation>
    </message>
    <message>
        <source>3. Input SMS CAPTCHA</source>
        <translation>输入手机验证码</translation>
    </message>
    <message>
        <source>4. Personal Information</source>
        <translation>个人信息</translation>
    </message>
    <message>
        <source>Phone Number</source>
        <translation>手机号码</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>更换</translation>
    </message>
    <message>
        <source>Get CAPTCHA</source>
        <translation>获取</translation>
    </message>
    <message>
        <source>SMS CAPTCHA</source>
        <translation>验证码</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>昵称</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>邮箱</translation>
    </message>
    <message>
        <source>Organization</source>
        <translation>组织</translation>
    </message>
    <message>
        <source>Registe</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>middleWidgetPatientInfo</name>
    <message>
        <source>Name:</source>
        <translation>姓名：</translation>
    </message>
    <message>
        <source>Birthday:</source>
        <translation>生日：</translation>
    </message>
    <message>
        <source>Age:</source>
        <translation>初诊年龄：</translation>
    </message>
    <message>
        <source>Gender:</source>
        <translation>性别：</translation>
    </message>
    <message>
        <source>Doctor:</source>
        <translation>主治医生：</translation>
    </message>
    <message>
        <source>Start Date:</source>
        <translation>初诊时间：</translation>
    </message>
    <message>
        <source>End Date:</source>
        <translation>结束时间：</translation>
    </message>
    <message>
        <source>Clinic:</source>
        <translation>就诊机构：</translation>
    </message>
    <message>
        <source>Chief: </source>
        <translation>主诉：</translation>
    </message>
    <message>
        <source>Angle: </source>
        <translation>安氏分类：</translation>
    </message>
    <message>
        <source>Anteroposterior: </source>
        <translation>矢状向分类：</translation>
    </message>
    <message>
        <source>Vertical: </source>
        <translation>垂直向分类：</translation>
    </message>
    <message>
        <source>Clinical: </source>
        <translation>临床分类：</translation>
    </message>
    <message>
        <source>Difficulty: </source>
        <translation>难度：</translation>
    </message>
    <message>
        <source>Functional: </source>
        <translation>功能因素：</translation>
    </message>
    <message>
        <source>TMJ: </source>
        <translation>关节：</translation>
    </message>
    <message>
        <source>Periodontal: </source>
        <translation>牙周状况：</translation>
    </message>
    <message>
        <source>Notes: </source>
        <translation>备注：</translation>
    </message>
    <message>
        <source>Option: </source>
        <translation>矫治系统：</translation>
    </message>
    <message>
        <source>Brands: </source>
        <translation>品牌：</translation>
    </message>
    <message>
        <source>SelfLigate: </source>
        <translation>自锁：</translation>
    </message>
    <message>
        <source>Extraction: </source>
        <translation>拔牙：</translation>
    </message>
    <message>
        <source>Pattern: </source>
        <translation>拔牙模式：</translation>
    </message>
    <message>
        <source>Surgery: </source>
        <translation>手术：</translation>
    </message>
    <message>
        <source>Import patient photo folder</source>
        <translation>导入患者图片库目录</translation>
    </message>
</context>
</TS>
